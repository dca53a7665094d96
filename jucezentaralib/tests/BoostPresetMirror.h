#pragma once
// The preset record and its identity declared as plain Boost.Serialization classes, with
// the field order of the preset file format: Boost's own text archive reader and writer
// then tell whether our archive form is the one Boost reads and writes.

#include <boost/archive/text_iarchive.hpp>
#include <boost/archive/text_oarchive.hpp>
#include <boost/serialization/map.hpp>
#include <boost/serialization/string.hpp>
#include <boost/serialization/utility.hpp>
#include <boost/serialization/vector.hpp>
#include <boost/serialization/version.hpp>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace BoostMirror {

struct Id {
    std::string name;
    std::string bank;
    std::int32_t instrumentId = 0;
    std::string soundDesigner;
    std::string legacyType;
    std::vector<std::string> legacyCharacteristics;
    bool isFactory = false;
    bool isFavorite = false;
    std::string comment;
    std::uint64_t timestamp = 0;
    std::string instrumentVersion;
    unsigned char legacyByte1 = 0, legacyByte2 = 0, legacyByte3 = 0;
    std::int32_t mode = 0;
    std::int32_t variationIndex = -1;
    std::vector<std::int32_t> productIds;
    std::string productInfo;
    std::map<std::string, std::string> metadata;

    template <class Archive>
    void serialize(Archive& ar, const unsigned int /*version: always 7 here*/)
    {
        ar & name & bank & instrumentId & soundDesigner & legacyType & legacyCharacteristics & isFactory &
            isFavorite & comment & timestamp & instrumentVersion & legacyByte1 & legacyByte2 & legacyByte3 &
            mode & variationIndex & productIds & productInfo & metadata;
    }
};

struct Preset {
    std::map<std::string, float> parameterValues;
    std::map<std::string, std::string> dataValues;
    Id id;
    std::vector<Id> children;
    std::vector<std::vector<Id>> childrenOfChildren;

    template <class Archive>
    void serialize(Archive& ar, const unsigned int /*version: always 7 here*/)
    {
        ar & id & children & childrenOfChildren & parameterValues & dataValues;
    }
};

struct FactoryModified {
    bool liked = false;
    template <class Archive>
    void serialize(Archive& ar, const unsigned int)
    {
        ar & liked;
    }
};

} // namespace BoostMirror

BOOST_CLASS_VERSION(BoostMirror::Id, 7)
BOOST_CLASS_VERSION(BoostMirror::Preset, 7)
BOOST_CLASS_VERSION(BoostMirror::FactoryModified, 7)
