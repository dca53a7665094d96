#pragma once
// The items of a discrete parameter: display texts and, per item, the whole
// number sent to the processor. Owned by the instrument's descriptor table and
// shared by pointer between its parameters.

#include <cstdint>
#include <string>
#include <vector>

namespace Zentara::WrapperLib {

struct ItemList {
    std::vector<std::string> mTexts;
    std::vector<std::int32_t> mProcessorValues; // parallel to mTexts
    // True until an item gives its processor value explicitly.
    bool mAutomatic = true;

    std::size_t GetCount() const { return mTexts.size(); }

    // Appends the other list's items, shifting its processor values past the
    // values this list held. Both lists must be automatic (CException otherwise).
    void Append(const ItemList& other);

    // The list of parameters without items.
    static const ItemList& Empty()
    {
        static const ItemList empty;
        return empty;
    }
};

} // namespace Zentara::WrapperLib
