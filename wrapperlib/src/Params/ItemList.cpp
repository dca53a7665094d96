/*
 * Joins item lists by copying texts and shifting processor values.
 */
#include "ItemList.h"

#include "basictools/CException.h"

namespace Zentara::WrapperLib {

void ItemList::Append(const ItemList& other)
{
    // Explicit processor values cannot be shifted consistently, so only automatic lists may be
    // joined.
    if (!mAutomatic || !other.mAutomatic)
        throw CException("Can't use item_list with processor_value attributes when it's not the only node.",
                         __FILE__, __LINE__);
    // Taken before appending, so a list may append itself.
    const auto offset = static_cast<std::int32_t>(mProcessorValues.size());
    const std::size_t count = other.mTexts.size();
    // Reserving first also keeps references into `other` valid while pushing when it is this list.
    // Example: three held values and appended values 0, 1 become 3, 4.
    mTexts.reserve(mTexts.size() + count);
    mProcessorValues.reserve(mProcessorValues.size() + count);
    for (std::size_t i = 0; i < count; ++i) {
        mTexts.push_back(other.mTexts[i]);
        mProcessorValues.push_back(offset + other.mProcessorValues[i]);
    }
}

} // namespace Zentara::WrapperLib
