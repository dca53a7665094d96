// Building curves from type ids and from their text form, with the error texts.

#include "basictools/math/mapping/PotardMappingFactory.h"

#include "basictools/CException.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

using namespace Zentara::MappingTools;
using ::testing::StartsWith;

namespace {

// A CException's text is the message followed by "(source:line)".
template <typename F>
std::string ThrownText(F&& f)
{
    // Runs f and returns the exception's full text so a test can match its start. Other exception
    // types pass through. A call that does not throw returns a marker that no expected message
    // starts with.
    try {
        f();
    } catch (const Zentara::CException& e) {
        return e.what();
    }
    return "<no exception>";
}

} // namespace

TEST(PotardMappingFactory, UnknownTypeIdThrows)
{
    // Type ids outside the known set, negative ones included, are rejected.
    for (int id : {17, 100, -1}) {
        SCOPED_TRACE(id);
        EXPECT_THAT(ThrownText([&] { MakePotardMapping(id, 1.0f, 0.5f); }),
                    StartsWith("Potard Mapping not found.("));
    }
}

TEST(PotardMappingFactory, InverseRangeChecks)
{
    // Type 15 takes a lower and an upper bound. A range that touches or crosses zero is refused,
    // and so is one whose upper bound is below its lower bound. A range fully below zero, such as
    // −5 to −1, is accepted.
    const struct {
        float a, b;
        const char* message;
    } cases[] = {
        {0.0f, 10.0f, "Inverse Mapping range should not cross 0 value("},
        {-1.0f, 1.0f, "Inverse Mapping range should not cross 0 value("},
        {10.0f, 1.0f, "Max value must be bigger than min value("},
        {-1.0f, -5.0f, "Max value must be bigger than min value("},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.a) + ", " + std::to_string(c.b));
        EXPECT_THAT(ThrownText([&] { MakePotardMapping(15, c.a, c.b); }), StartsWith(c.message));
    }
    EXPECT_NO_THROW(MakePotardMapping(15, -5.0f, -1.0f));
    // The one-shape form puts the upper bound at 0.5.
    EXPECT_NO_THROW(MakePotardMapping(15, 0.25f));
    // With 0.5 as the upper bound, 0.7 as the lower bound is out of order.
    EXPECT_THAT(ThrownText([] { MakePotardMapping(15, 0.7f); }),
                StartsWith("Max value must be bigger than min value("));
}

TEST(PotardMappingFactory, OneShapeFormUsesHalfAsSecondShape)
{
    // The one-shape form of type 7 reports 0.5 as its second shape.
    EXPECT_FLOAT_EQ(MakePotardMapping(7, 2.0f)->GetSecondShape(), 0.5f);
    // SemiToneToFreq with b = 0.5 spans d = -0.5 semitones.
    EXPECT_NEAR(MakePotardMapping(16, 440.0f)->Map(1.0f), 440.0f * std::exp2(-0.5f / 12.0f), 1e-3f);
}

TEST(PotardMappingFactory, CloneCopiesKindAndMembers)
{
    PotardMappingHolder holder;
    // The holder receives a curve of the same kind, with the same two shapes as the source.
    ClonePotardMapping(holder, MakePotardMapping(7, 2.0f, 0.3f));
    EXPECT_EQ(holder.GetKind(), PotardMappingKind::BipolarVariableCenterInvPow);
    EXPECT_FLOAT_EQ(holder->GetFirstShape(), 2.0f);
    EXPECT_FLOAT_EQ(holder->GetSecondShape(), 0.3f);
}

TEST(PotardMappingFactory, TextFormBuildsTheNamedCurve)
{
    // Type names are case sensitive, and 'linear' and 'reverse' are the lower-case spellings.
    // Arguments fill the first and second shape, and a bare 'X' gets shape 1. PotA builds the
    // exponential with k = 4.429489, and the time and meter names report zero shapes whatever
    // follows them.
    const struct {
        const char* text;
        PotardMappingKind kind;
        float first, second;
    } cases[] = {
        {"Exp(3)", PotardMappingKind::Exponential, 3.0f, 0.0f},
        {"BipolarVariableCenterInvPow(2,0.3)", PotardMappingKind::BipolarVariableCenterInvPow, 2.0f, 0.3f},
        {"X", PotardMappingKind::Polynomial, 1.0f, 0.0f},
        {"InvX(2.5)", PotardMappingKind::InvPolynomial, 2.5f, 0.0f},
        {"BipolarExp(4)", PotardMappingKind::BipolarExp, 4.0f, 0.0f},
        {"BipolarX(3)", PotardMappingKind::BipolarPolynomial, 3.0f, 0.0f},
        {"linear", PotardMappingKind::Linear, 0.0f, 0.0f},
        {"reverse", PotardMappingKind::Reverse, 0.0f, 0.0f},
        {"Harmonic(8)", PotardMappingKind::Harmonic, 8.0f, 0.0f},
        {"PiecewiseLinear(0.4)", PotardMappingKind::PiecewiseLinear, 0.4f, 0.0f},
        {"Inverse(20,20000)", PotardMappingKind::Inverse, 20.0f, 20000.0f},
        {"StToFreq(440,25)", PotardMappingKind::SemiToneToFreq, 440.0f, 25.0f},
        {"PotA", PotardMappingKind::Exponential, 4.429489f, 0.0f},
        {"PotA(zz)", PotardMappingKind::Exponential, 4.429489f, 0.0f}, // parentheses not read
        {"EnveloppeTime(1)", PotardMappingKind::EnveloppeTime, 0.0f, 0.0f},
        {"MixerTime", PotardMappingKind::MixerTime, 0.0f, 0.0f},
        {"VuMeter", PotardMappingKind::VuMeter, 0.0f, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const PotardMappingHolder curve = MakePotardMappingFromString(c.text);
        EXPECT_EQ(curve.GetKind(), c.kind);
        EXPECT_FLOAT_EQ(curve->GetFirstShape(), c.first);
        EXPECT_FLOAT_EQ(curve->GetSecondShape(), c.second);
    }
}

TEST(PotardMappingFactory, TextFormErrors)
{
    const std::string notWellFormed = " - Expected: Type(Order,Center), where order is a float and type can be "
                                      "X,InvX,Exp,BipolarExp,BipolarX(";
    // Malformed arguments all get the same message, which names the tag and the expected
    // Type(Order,Center) form. That includes a float overflow such as 1e99 and empty parentheses.
    // An unknown name gets 'not found' followed by the text as given.
    const struct {
        const char* text;
        std::string message;
    } cases[] = {
        {"Exp(abc)", "Not well formed mapping tag Exp(abc)" + notWellFormed},
        {"Exp(1e99)", "Not well formed mapping tag Exp(1e99)" + notWellFormed},
        {"BipolarVariableCenterInvPow(2,x)", "Not well formed mapping tag BipolarVariableCenterInvPow(2,x)" + notWellFormed},
        {"Exp()", "Not well formed mapping tag Exp()" + notWellFormed},
        {"exp(3)", "Potard Mapping not found exp(3)("},
        {"Linear", "Potard Mapping not found Linear("},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_THAT(ThrownText([&] { MakePotardMappingFromString(c.text); }), StartsWith(c.message));
    }
}
