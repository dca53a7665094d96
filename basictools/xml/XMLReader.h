#pragma once
// Opens an XML file and finds its top-level "rootnode" element. Callers test IsOpened()
// and then read GetRoot(); the document lives as long as the reader.

#include "basictools/xml/XMLDocument.h"

#include <memory>
#include <string>

namespace Zentara {

class XMLReader {
public:
    explicit XMLReader(const std::string& path);
    virtual ~XMLReader() = default;
    XMLReader(const XMLReader&) = delete;
    XMLReader& operator=(const XMLReader&) = delete;

    bool IsOpened() const { return opened_; }
    XmlNode* GetRoot() const { return root_; }

private:
    bool opened_ = false;
    std::unique_ptr<XmlDocument> document_;   // the pool is large: kept off the stack
    std::string text_;
    XmlNode* root_ = nullptr;
};

}  // namespace Zentara
