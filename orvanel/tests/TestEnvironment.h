#pragma once
// Every known folder of the test process points into one temporary tree.

#include <filesystem>
#include <string>

namespace Zentara::Orvanel::Testing {

// The temporary tree (created on first use, removed when the process ends). It also
// holds the parameter description every plug-in object of the tests reads: the
// fixture "Description.xml" under the name the objects look for ("<program>.xml").
const std::filesystem::path& TestRoot();

// The folder of that description (put first in the resource search by TestRoot).
std::filesystem::path DescriptionFolder();

}  // namespace Zentara::Orvanel::Testing
