#pragma once
// Every known folder of the test process points into one temporary tree.

#include <filesystem>
#include <string>

namespace Zentara::Orvanel::Testing {

// The temporary tree (created on first use, removed when the process ends).
const std::filesystem::path& TestRoot();

}  // namespace Zentara::Orvanel::Testing
