/*
 * Tests that the file opens, then parses it into a heap document and keeps the root node it
 * yields.
 */
#include "basictools/xml/XMLReader.h"

#include "basictools/CLog.h"

#include <fstream>

namespace Zentara {

XMLReader::XMLReader(const std::string& path)
{
    if (!std::ifstream(path)) {
        ZLOG("gui", kLogError, " File not found : ", path);
        return;
    }
    document_ = std::make_unique<XmlDocument>();
    // text_ is handed over by reference with the document; opened_ stays false on either failure.
    root_ = XMLDocument::GetRootNode(path, *document_, text_);
    if (root_)
        opened_ = true;
    else
        ZLOG("gui", kLogError, " Error on opening XML file : ", path);
}

}  // namespace Zentara
