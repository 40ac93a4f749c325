// The parameter file on controllers of every family: each model is set up the
// way discovery hands it over, every settable parameter is moved away from its
// default, saved, and loaded into a fresh controller of the same model.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "api/IRangeValue.h"
#include "families/binary/KxControllerDRAVx.h"
#include "families/serial/KxControllerKXxBase.h"
#include "families/text/KxTextModels.h"
#include "model/KxControllerBase.h"

using namespace kxlib;

namespace {

typedef std::unique_ptr<CKxControllerBase> ControllerPtr;

// --- The models as discovery creates them -----------------------------------

ControllerPtr MakePELKX()
{
    ControllerPtr c(new CKxControllerPELKX(nullptr, nullptr));
    c->SetModelType("PELKX");
    c->SetTrgChVolCounts(4, 1, 2);
    c->SetControllerLimits(0.57, 8.0, 24.0, 200.0);
    c->SetUniqueAddress("00-A0-B1-C2-D3-E4");
    c->SetSerialNumber("00A0B1C2D3E4");
    c->SetVersion("1.3", "1.0");
    c->SetUserDefinedName("line 1");
    c->Init();
    return c;
}

ControllerPtr MakePELK4()
{
    // Counts and limits come from the model class itself.
    ControllerPtr c(new CKxControllerPELK4(nullptr, nullptr));
    c->SetSerialNumber("00A0B1C2D3E5");
    c->SetVersion("2.1", "1.0");
    c->Init();
    return c;
}

ControllerPtr MakeDRAVX()
{
    ControllerPtr c(new CKxControllerDRAV1(nullptr, nullptr));
    c->SetModelType("DRAVX");
    c->SetTrgChVolCounts(2, 1, 3);
    c->SetControllerLimits(1.0, 12.0, 12.0, 48.0);
    c->SetSerialNumber("00A0B1C2D3E6");
    c->SetVersion("0.9", "1.1");
    c->Init();
    return c;
}

ControllerPtr MakeDRAVx()
{
    // A DRAV4 record: 1 supply, 4 channels, 4 triggers, a boot loader version
    // and device limits for the two settings.
    ControllerPtr c(new CKxControllerDRAVx(nullptr, nullptr, 1, 4, 4));
    c->SetModelType("DRAV4");
    c->SetTrgChVolCounts(4, 1, 4);
    c->SetControllerLimits(2.0, 20.0, 5.0, 48.0);
    c->SetUniqueAddress("00-1A-2B-3C-4D-5E");
    c->SetSerialNumber("001A2B3C4D5E");
    c->SetVersion("1.2.0.4", "2.0.0.1");
    c->SetFsblVersion("1.0.0.7");
    c->SetFormatVersion("1.1.0.4");
    c->SetInputPowerLimit(250.0);
    c->SetTempLimit(85.0);
    c->Init();
    return c;
}

ControllerPtr MakeKX1()
{
    ControllerPtr c(new CKxControllerKX1(nullptr, nullptr));
    c->Init();
    c->SetConnectionParams(CT_SERIAL, {"/dev/ttyS9"});
    return c;
}

ControllerPtr MakeKX6()
{
    ControllerPtr c(new CKxControllerKX6(nullptr, nullptr));
    c->Init();
    c->SetConnectionParams(CT_SERIAL, {"/dev/ttyS9"});
    return c;
}

struct Family
{
    const char* name;
    std::function<ControllerPtr()> make;
    bool fsbl; // writes the delay-out and on-out times
};

const Family kFamilies[] = {
    {"PELKX", MakePELKX, false}, {"PELK4", MakePELK4, false}, {"DRAVX", MakeDRAVX, false},
    {"DRAVx", MakeDRAVx, true},  {"KX1", MakeKX1, false},     {"KX6", MakeKX6, false},
};

// --- Every parameter the file carries ----------------------------------------

struct Param
{
    std::string name;
    double value;
    // A value the test sets away from the default: it must differ from what a
    // fresh controller holds, or the round trip would prove nothing.
    bool movable;
};

std::vector<Param> Params(const CKxControllerBase& c)
{
    std::vector<Param> out;
    auto add = [&](const std::string& name, double value, bool movable) {
        out.push_back({name, value, movable});
    };
    auto addRange = [&](const std::string& name, const IRangeValue* r) {
        ASSERT_NE(r, nullptr) << name;
        add(name, r->GetValue(), r->GetMax() > r->GetMin());
    };
    add("running_mode", c.GetRunningMode(), true);
    add("trigger_edge", c.GetTriggerEdge(), true);
    for (int t = 0; t < c.GetTriggerInputCount(); ++t) {
        const std::string p = "trigger" + std::to_string(t) + ".";
        add(p + "mode", c.GetTriggerMode(t), false); // alternates, see Move
        addRange(p + "delay", c.GetTriggerDelayTime(t));
        addRange(p + "on", c.GetTriggerOnTime(t));
        addRange(p + "off", c.GetTriggerOffTime(t));
        addRange(p + "delay_out", c.GetTriggerDelayOutTime(t));
        addRange(p + "on_out", c.GetTriggerOnOutTime(t));
    }
    for (int i = 0; i < c.GetCurrentOutputsCount(); ++i) {
        const std::string p = "channel" + std::to_string(i) + ".";
        addRange(p + "current", c.GetCurrentOutputParams(i));
        add(p + "trigger", c.GetTriggerIndex(i), i % 2 == 0 || c.GetTriggerInputCount() > 1);
    }
    for (int s = 0; s < c.GetVoltageOutputsCount(); ++s) {
        const std::string p = "supply" + std::to_string(s) + ".";
        addRange(p + "voltage", c.GetVoltageOutputParams(s));
        add(p + "autosense", c.GetVoltageOutputAutosense(s) ? 1.0 : 0.0, true);
    }
    add("max_input_power", c.GetMaxInputPower(), true);
    add("max_temp", c.GetMaxTemp(), true);
    return out;
}

// A value inside [min, max] with six significant digits, the precision of the
// file, so that the round trip can be compared exactly.
double Inside(const IRangeValue* r, double fraction)
{
    const double v = r->GetMin() + (r->GetMax() - r->GetMin()) * fraction;
    char text[32];
    std::snprintf(text, sizeof(text), "%.6g", v);
    return std::strtod(text, nullptr);
}

void SetInside(IRangeValue* r, double fraction)
{
    ASSERT_NE(r, nullptr);
    const double v = Inside(r, fraction);
    r->SetValue(v);
    ASSERT_EQ(r->GetValue(), v) << "the chosen value must lie inside the range";
}

// Moves every parameter of the file away from the defaults of Init.
void Move(CKxControllerBase& c)
{
    ASSERT_TRUE(c.GetAvailableRunningModes() & RM_SOFTWARE_TRIGGER);
    c.SetRunningMode(RM_SOFTWARE_TRIGGER);
    c.SetTriggerEdge(TE_NEGATIVE);
    const int triggers = c.GetTriggerInputCount();
    for (int t = 0; t < triggers; ++t) {
        // Disabled and enabled alternate, so that the reset to disabled
        // before loading and the file's "enabled" are both seen.
        c.SetTriggerMode(t, t % 2 == 0 ? TM_DISABLED : TM_ENABLED);
        SetInside(c.GetTriggerDelayTime(t), 0.11 + 0.05 * t);
        SetInside(c.GetTriggerOnTime(t), 0.23 + 0.05 * t);
        SetInside(c.GetTriggerOffTime(t), 0.37 + 0.05 * t);
        SetInside(c.GetTriggerDelayOutTime(t), 0.41 + 0.05 * t);
        SetInside(c.GetTriggerOnOutTime(t), 0.53 + 0.05 * t);
    }
    for (int i = 0; i < c.GetCurrentOutputsCount(); ++i) {
        SetInside(c.GetCurrentOutputParams(i), 0.17 + 0.09 * i);
        c.SetTriggerIndex(i, (i % 2 == 1 && triggers > 1) ? triggers - 1 : -1);
    }
    for (int s = 0; s < c.GetVoltageOutputsCount(); ++s) {
        SetInside(c.GetVoltageOutputParams(s), 0.31 + 0.1 * s);
        c.SetVoltageOutputAutosense(s, true);
    }
    c.SetMaxInputPower(c.GetInputPowerLimit() > 0.0 ? c.GetInputPowerLimit() * 0.6 : 123.5);
    c.SetMaxTemp(c.GetTempLimit() > 0.0 ? c.GetTempLimit() * 0.75 : 61.5);
}

class ParamFileFamilies : public ::testing::TestWithParam<Family>
{};

TEST_P(ParamFileFamilies, SaveThenLoadOnAFreshControllerRestoresEveryParameter)
{
    const Family& family = GetParam();
    ControllerPtr source = family.make();
    const std::vector<Param> defaults = Params(*source);
    Move(*source);
    const std::vector<Param> moved = Params(*source);
    ASSERT_EQ(moved.size(), defaults.size());
    for (size_t k = 0; k < moved.size(); ++k) {
        if (moved[k].movable) {
            EXPECT_NE(moved[k].value, defaults[k].value)
                << moved[k].name << " was not moved away from its default";
        }
    }

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string path = dir.filePath("params.kxlib_par").toStdString();
    ASSERT_TRUE(source->SaveParamsToFile(path));

    // The file has one record per input and output, and the out-times only
    // where the controller has a boot loader.
    QFile file(QString::fromStdString(path));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_EQ(text.count("<trigger_input>"), source->GetTriggerInputCount());
    EXPECT_EQ(text.count("<current_output>"), source->GetCurrentOutputsCount());
    EXPECT_EQ(text.count("<voltage_output>"), source->GetVoltageOutputsCount());
    EXPECT_EQ(text.count("<do_delay_time>"), family.fsbl ? source->GetTriggerInputCount() : 0);
    EXPECT_EQ(text.count("<do_on_time>"), family.fsbl ? source->GetTriggerInputCount() : 0);

    ControllerPtr target = family.make();
    ASSERT_TRUE(target->LoadParamsFromFile(path));
    const std::vector<Param> loaded = Params(*target);
    ASSERT_EQ(loaded.size(), moved.size());
    for (size_t k = 0; k < loaded.size(); ++k)
        EXPECT_EQ(loaded[k].value, moved[k].value) << loaded[k].name;

    // Loading the same file over a controller holding other values gives the
    // same result: the load starts from the defaults, not from what was there.
    ControllerPtr other = family.make();
    Move(*other);
    other->SetRunningMode(RM_CONTINUOUS);
    for (int t = 0; t < other->GetTriggerInputCount(); ++t)
        other->SetTriggerMode(t, t % 2 == 0 ? TM_ENABLED : TM_DISABLED);
    for (int i = 0; i < other->GetCurrentOutputsCount(); ++i)
        other->GetCurrentOutputParams(i)->SetValue(Inside(other->GetCurrentOutputParams(i), 0.9));
    ASSERT_TRUE(other->LoadParamsFromFile(path));
    const std::vector<Param> overwritten = Params(*other);
    for (size_t k = 0; k < overwritten.size(); ++k)
        EXPECT_EQ(overwritten[k].value, moved[k].value) << overwritten[k].name;
}

INSTANTIATE_TEST_SUITE_P(Models, ParamFileFamilies, ::testing::ValuesIn(kFamilies),
                         [](const ::testing::TestParamInfo<Family>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
