/*
 * Turns the requested model list into exact names once, in the constructor, and answers from them
 * which search phases have work. Each group test is true as soon as one of its models was named.
 */
#include "discovery/DiscoveryModels.h"

namespace kxlib {

CDiscoveryModels::CDiscoveryModels(const QString& models, const QString& supported)
{
    QString list = models;
    list.remove(QLatin1Char(' '));
    list.remove(QLatin1Char('\n'));
    list.remove(QLatin1Char('\r'));
    list.remove(QLatin1Char('\t'));
    // The star counts only when it is the whole list; in "*,KX1" it stays an ordinary name.
    if (list == QLatin1String("*"))
        list = supported;
    m_parts = list.split(QLatin1Char(','), Qt::KeepEmptyParts);
}

bool CDiscoveryModels::IsRequested(const QString& model) const
{
    return m_parts.contains(model, Qt::CaseSensitive);
}

bool CDiscoveryModels::SerialTextSet() const
{
    return IsRequested("KX1") || IsRequested("KX6") || IsRequested("PELKX") || IsRequested("PELK4");
}

bool CDiscoveryModels::Dravx() const
{
    return IsRequested("DRAVX");
}

bool CDiscoveryModels::NetworkTextSet() const
{
    return IsRequested("PELKX") || IsRequested("PELK4") || IsRequested("DRAVX");
}

bool CDiscoveryModels::BinarySet() const
{
    return IsRequested("DRAV1") || IsRequested("DRAV2") || IsRequested("DRAV4")
           || IsRequested("ZAFT-QEM");
}

} // namespace kxlib
