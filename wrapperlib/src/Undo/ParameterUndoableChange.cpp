/*
 * Replays a recorded parameter edit through the host interface and keeps a one-line description of
 * it for the undo history. Undo and Redo both go through Apply, with the before or the after
 * value. Merge folds a later edit of the same parameter into this one, and the description is
 * rebuilt whenever the after value changes.
 */
#include "ParameterUndoableChange.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace Zentara::WrapperLib {

ParameterUndoableChange::ParameterUndoableChange(IUndoParamHost& host, ParamId id, ParamValue before, ParamValue after)
    : mParamId(static_cast<std::int32_t>(id)), mBefore(std::move(before)), mAfter(std::move(after)), mHost(host)
{
    UpdateDescription();
}

void ParameterUndoableChange::Apply(const ParamValue& value)
{
    const ParamId id = static_cast<ParamId>(mParamId);
    // The edit is bracketed by BeginEdit and EndEdit with the undo system's source, and the preset
    // is marked modified after each replay.
    mHost.BeginEdit(kUndoEditSource, id);
    mHost.SetParamValue(kUndoEditSource, id, value);
    mHost.EndEdit(kUndoEditSource, id);
    mHost.MarkCurrentPresetModified();
}

bool ParameterUndoableChange::Redo()
{
    Apply(mAfter);
    return true;
}

bool ParameterUndoableChange::Undo()
{
    Apply(mBefore);
    return true;
}

bool ParameterUndoableChange::Merge(const UndoableChange& later)
{
    const auto* other = dynamic_cast<const ParameterUndoableChange*>(&later);
    if (other == nullptr || other->mParamId != mParamId)
        return false;
    // The earlier before value is kept. 0.2 > 0.5 merged with 0.5 > 0.2 gives 0.2 > 0.2, which
    // IsNoOp then reports.
    mAfter = other->mAfter;
    UpdateDescription();
    return true;
}

bool ParameterUndoableChange::IsNoOp() const
{
    return mBefore == mAfter;
}

std::string ParameterUndoableChange::ValueText(const ParamValue& value)
{
    const ParamId id = static_cast<ParamId>(mParamId);
    const ParamDescriptor& descriptor = mHost.GetParamDescriptor(id);
    const ItemList& items = descriptor.GetItemList();
    const float v = value.GetFloat();
    if (const std::size_t count = items.GetCount(); count > 0) {
        const double index = std::trunc(static_cast<double>(count) * v);
        const double clamped = std::clamp(std::isnan(index) ? 0.0 : index, 0.0, static_cast<double>(count - 1));
        return items.mTexts[static_cast<std::size_t>(clamped)];
    }
    if (IsInternalParamId(id)) {
        // Six decimals printed, three kept.
        char text[64];
        // 0.25 prints "0.250000"; dropping the last three characters leaves "0.250".
        const int n = std::snprintf(text, sizeof text, "%f", static_cast<double>(v));
        std::string s(text, static_cast<std::size_t>(std::clamp(n, 0, static_cast<int>(sizeof text) - 1)));
        s.resize(s.size() >= 3 ? s.size() - 3 : 0);
        return s;
    }
    std::string s = mHost.GetHostValueText(id, v);
    if (!descriptor.mUnit.empty())
        s += " " + descriptor.mUnit;
    return s;
}

void ParameterUndoableChange::UpdateDescription()
{
    const std::string name = mHost.GetParamName(static_cast<ParamId>(mParamId));
    // Data values have no text form, so only the name is shown. Otherwise the form is "<name> :
    // <before> > <after>".
    if (mBefore.IsData() || mAfter.IsData()) {
        mDescription = name + " modified";
        return;
    }
    mDescription = name + " : " + ValueText(mBefore) + " > " + ValueText(mAfter);
}

} // namespace Zentara::WrapperLib
