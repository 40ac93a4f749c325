#ifndef KXCLIENT_TTREEWIDGETITEM_H
#define KXCLIENT_TTREEWIDGETITEM_H

#include <QStringList>
#include <QTreeWidgetItem>

namespace kxlib {

// A tree row that carries one model value (a controller handle in the
// controller tree, a message in the event log).
template <typename T>
class TTreeWidgetItem : public QTreeWidgetItem
{
public:
    TTreeWidgetItem(QTreeWidget* parent, const QStringList& texts, const T& model)
        : QTreeWidgetItem(parent, texts, QTreeWidgetItem::Type), m_model(model)
    {
        Q_ASSERT(static_cast<bool>(model));
    }

    const T& GetModel() const { return m_model; }

private:
    T m_model;
};

} // namespace kxlib

#endif
