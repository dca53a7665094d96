// The engine's numeric value slots (4, 6) and display slots (13 to 17).

#include "api/COrvanelWorker.h"
#include "model/DisplayConversions.h"
#include "params/NumericParameters.h"

namespace Orvanel {

// Every numeric read goes through ReadNumericParameter, which also records lastIndex for mirrored
// records.
float COrvanelWorker::GetParameterValue(std::int32_t index) { return ReadNumericParameter(*this, index); }

void COrvanelWorker::SetParameterValue(std::int32_t index, float normalised)
{
    WriteNumericParameter(*this, index, normalised);
}

// The qualified name reaches the namespace function, not this member, which would otherwise call
// itself.
float COrvanelWorker::NormalizedToDisplay(std::int32_t index, float normalised)
{
    return Orvanel::NormalizedToDisplay(index, normalised);
}

float COrvanelWorker::DisplayToNormalized(std::int32_t index, float display)
{
    return Orvanel::DisplayToNormalized(index, display);
}

void COrvanelWorker::FormatDisplayValue(std::int32_t index, char* text, float display, std::int32_t width,
                                        std::int32_t fractionWidth, bool padWithSpaces)
{
    Orvanel::FormatDisplayValue(index, text, display, width, fractionWidth, padWithSpaces);
}

// Short form: width 0, no fraction digits, no padding.
void COrvanelWorker::FormatDisplayValue(std::int32_t index, char* text, float display)
{
    FormatDisplayValue(index, text, display, 0, 0, false);
}

// Through the interface table, so that an overriding slot is used.
void COrvanelWorker::FormatParameterValue(std::int32_t index, char* text)
{
    COrvanel& self = *this;
    // Reads the slot value, converts it to display units, then formats it.
    self.FormatDisplayValue(index, text, self.NormalizedToDisplay(index, self.GetParameterValue(index)));
}

}  // namespace Orvanel
