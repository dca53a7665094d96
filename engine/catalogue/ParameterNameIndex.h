#pragma once
// Process-wide hash map from parameter name to catalogue index. Built with the
// first engine and freed with the last; lookups in between never allocate.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

namespace Orvanel {

class ParameterNameIndex {
public:
    explicit ParameterNameIndex(std::size_t expectedNames);

    // Stores (or overwrites) the index of a name.
    void Insert(std::string_view name, std::int32_t index);
    // The stored index, or -1 when the name is absent.
    std::int32_t Find(std::string_view name) const;
    std::size_t Size() const { return map_.size(); }

private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
    };
    std::unordered_map<std::string, std::int32_t, Hash, std::equal_to<>> map_;
};

// Builds the index of every catalogue record and installs it; on allocation
// failure nothing is installed and lookups scan the table. Control threads only.
void BuildParameterNameIndex();
// Uninstalls the index, waits for lookups still using it, and frees it.
void FreeParameterNameIndex();
bool ParameterNameIndexExists();

// Looks `name` up in the installed index: the index, -1 when absent, -2 when
// no index is installed.
std::int32_t FindInParameterNameIndex(std::string_view name);

}  // namespace Orvanel
