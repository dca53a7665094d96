// The product's table mappings, alone and through the parameter description.

#include "controller/OrvanelPotardMapping.h"
#include "controller/Orvanel2ContentLoader.h"

#include "TestEnvironment.h"

#include "Params/InstrumentParamDescArray.h"
#include "VST3/BaseController.h"

#include "basictools/CException.h"
#include "basictools/PathHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace Zentara::Orvanel {
namespace {

// Looks the mapping up by name in the registered table list. For an unknown name, it records a
// failure and returns a mapping with no table over 0..1, so the remaining cases still run.
OrvanelPotardMapping Make(const std::string& name)
{
    for (const OrvanelTableMapping& m : GetOrvanelTableMappings())
        if (name == m.name)
            return OrvanelPotardMapping(m.table, static_cast<float>(m.intervals), m.minimum, m.maximum);
    ADD_FAILURE() << "no mapping " << name;
    return OrvanelPotardMapping(nullptr, 1.0f, 0.0f, 1.0f);
}

struct MapCase {
    const char* mapping;
    float normalized;
    float plain;
};

// The normalised value times the interval count gives the table index. For example, Orv50Herz at
// 0.4 × 1250 gives index 500, which is 5. Inputs of -1 and 2 clamp to the two ends, and NaN gives
// the minimum, 0.
TEST(OrvanelPotardMappingTest, MapThroughTheTables)
{
    // Table values from the breakpoints: T1[500] = 5, T4[500] = 0.08 + 0.12 x 180/240 = 0.17,
    // T3[625] = 1, T6[750] = 1, T5[900] = 5, T2 linear 1 to 2.25.
    const MapCase cases[] = {
        {"Orv50Herz", 0.4f, 5.0f},        {"Orv1000_5", 0.5f, 170.0f},      {"Orv100_0", 0.5f, 17.0f},
        {"OrvHarmonic", 0.5f, 1.0f},      {"Orv30_000", 0.6f, 1.0f},        {"Orv25_000Semitones", 0.72f, 5.0f},
        {"OrvDecayAdjust", 0.5f, 1.625f}, {"Orv50Herz", 0.0f, 0.0f},        {"Orv50Herz", 1.0f, 50.0f},
        {"OrvHarmonic", 0.0f, 0.375f},    {"OrvHarmonic", 1.0f, 2.25f},     {"Orv50Herz", -1.0f, 0.0f},
        {"Orv50Herz", 2.0f, 50.0f},       {"Orv50Herz", NAN, 0.0f},
        // Between entries: T1 steps by 0.01 up to 500, so index 250.5 gives 2.505.
        {"Orv50Herz", 250.5f / 1250.0f, 2.505f},
    };
    for (const MapCase& c : cases) {
        SCOPED_TRACE(std::string(c.mapping) + " at " + std::to_string(c.normalized));
        // The tolerance grows with the value, 1e-4 × max(1, plain). For 170 it is 0.017, and for
        // values up to 1 it is 0.0001.
        EXPECT_NEAR(Make(c.mapping).Map(c.normalized), c.plain, 1e-4f * std::max(1.0f, c.plain));
    }
}

TEST(OrvanelPotardMappingTest, UnmapOfTableEntriesIsExact)
{
    struct UnmapCase {
        const char* mapping;
        float plain;
        float normalized;
        bool exact;
    };
    // Each plain value that is a table entry unmaps to index / intervals: 5 gives 500/1250 = 0.4,
    // and 10 gives 750/1250 = 0.6. Values below or above the range clamp to 0 and 1.
    const UnmapCase cases[] = {
        {"Orv50Herz", 5.0f, 500.0f / 1250.0f, true},
        {"Orv50Herz", 10.0f, 750.0f / 1250.0f, true},
        {"Orv1000_5", 170.0f, 500.0f / 1000.0f, true},
        {"OrvHarmonic", 1.0f, 625.0f / 1250.0f, true},
        {"Orv50Herz", 0.0f, 0.0f, true},
        {"Orv50Herz", 50.0f, 1.0f, true},
        {"Orv50Herz", -3.0f, 0.0f, true},
        {"Orv50Herz", 80.0f, 1.0f, true},
        // Between entries 250 (2.50) and 251 (2.51): linear between the indices.
        {"Orv50Herz", 2.505f, 250.5f / 1250.0f, false},
    };
    for (const UnmapCase& c : cases) {
        SCOPED_TRACE(std::string(c.mapping) + " of " + std::to_string(c.plain));
        const float normalized = Make(c.mapping).Unmap(c.plain);
        // Table entries must come back bit for bit. Only a value between entries is checked within
        // a tolerance.
        if (c.exact)
            EXPECT_EQ(normalized, c.normalized);
        else
            EXPECT_NEAR(normalized, c.normalized, 1e-5f);
    }
    // Map then unmap comes back for every table entry.
    const OrvanelPotardMapping t6 = Make("Orv30_000");
    // Stepping by 7 checks 179 indices spread over 0 to 1250.
    for (int i = 0; i <= 1250; i += 7) {
        const float x = static_cast<float>(i) / 1250.0f;
        EXPECT_NEAR(t6.Unmap(t6.Map(x)), x, 1e-5f) << i;
    }
}

TEST(OrvanelPotardMappingTest, DescriptionUsesTheRegisteredMappings)
{
    Testing::TestRoot();
    WrapperLib::InstrumentParamDescArray& array = *WrapperLib::InstrumentParamDescArray::GetInstance();
    // Instrument 15 is read once per process by whichever test initialises first.
    if (array.FindInstrumentParamDesc(15) == nullptr || array.Get(15).GetVstParamCount() == 0) {
        OrvanelContentLoader loader(15, true, {});
        const std::string base = RemoveExtension(WrapperLib::MakeResourceBaseName(GetCurrentModulePath()));
        // Load returns 1 when the description file was read.
        ASSERT_EQ(loader.Load((Testing::DescriptionFolder() / (base + ".xml")).string(), ""), 1);
    }
    const WrapperLib::InstrumentParamDesc& table = array.Get(15);
    EXPECT_EQ(table.mMappingTables.size(), 7u);
    const auto harmonic = table.FindParameterId("Harmonic");
    ASSERT_TRUE(harmonic);
    const auto& mapping = table.GetDescriptor(*harmonic).mValueMapping;
    EXPECT_FLOAT_EQ(mapping.GetRangeLow(), 0.375f);
    EXPECT_FLOAT_EQ(mapping.GetRangeHigh(), 2.25f);
    // Harmonic uses the same table as Make("OrvHarmonic"): range 0.375 to 2.25, and 0.5 gives 1.0.
    EXPECT_NEAR(mapping.ToPlain(0.5f), 1.0f, 1e-5f);
    const auto cutoff = table.FindParameterId("Cutoff");
    ASSERT_TRUE(cutoff);
    // Cutoff at 0.4 gives 5, the same value as Orv50Herz at 0.4.
    EXPECT_NEAR(table.GetDescriptor(*cutoff).mValueMapping.ToPlain(0.4f), 5.0f, 1e-5f);
}

TEST(OrvanelPotardMappingTest, RegistrationRefusesDuplicatesAndMissingDescriptors)
{
    OrvanelContentLoader loader(9999, false, {});
    WrapperLib::ContentLoader::ParsingContext empty;
    // A context without a descriptor table is refused with an exception.
    EXPECT_THROW(loader.RegisterCustomMappings(empty), CException);
    WrapperLib::InstrumentParamDesc table;
    WrapperLib::ContentLoader::ParsingContext context;
    context.mDescriptorTable = &table;
    loader.RegisterCustomMappings(context);
    EXPECT_EQ(table.mMappingTables.size(), 7u);
    try {
        // Registering the same mappings again throws, and the message names the first duplicate,
        // Orv50Herz.
        loader.RegisterCustomMappings(context);
        FAIL() << "a second registration must throw";
    } catch (const CException& e) {
        EXPECT_NE(std::string(e.what()).find("Custom mapping 'OrvanelTable(Orv50Herz)' already defined"),
                  std::string::npos);
    }
}

} // namespace
} // namespace Zentara::Orvanel
