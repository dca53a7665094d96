/*
 * Builds the exception text once, as message, source and line, so what() only hands out the stored
 * buffer.
 */
#include "basictools/CException.h"

namespace Zentara {

CException::CException(std::string_view message, std::string_view source, int line)
{
    text_.reserve(message.size() + source.size() + 16);
    text_.append(message);
    text_.push_back('(');
    text_.append(source);
    text_.push_back(':');
    text_.append(std::to_string(line));
    text_.push_back(')');
}

}  // namespace Zentara
