/*
 * Builds, loads and saves an OMBRXL workspaces document whose image-server workspaces carry a URL
 * with the default servlet filled in when only a server is named. Create makes the
 * OMBRXL/CONFIG/MAP/WORKSPACES chain, and AddImageServerWorkspace calls it when the document has
 * no root, then appends under the first WORKSPACES element found. Load and
 * FindImageServerWorkspace read that tree back, and m_errorText holds the reason the last Load or
 * add failed.
 */
#include "map/server/server_workspaces.h"

#include "core/file_stream.h"
#include "platform/net/url.h"

namespace {

// Shared lookup for WORKSPACES and IMAGESERVERWORKSPACE; callers treat null as none found.
CXmlNode* FindFirst(const CXmlDocument& document, WStringView name) {
    return document.FindElement(name, true);
}

}  // namespace

CXmlNode* CServerWorkspaces::Create() {
    CXmlNode* root = m_document.CreateRoot(u"OMBRXL");
    root->SetAttribute(u"version", u"1.0.1");
    return root->CreateChild(u"CONFIG")->CreateChild(u"MAP")->CreateChild(u"WORKSPACES");
}

WString CServerWorkspaces::ExtendUrl(WStringView url) {
    const std::optional<net::Url> parsed = net::ParseUrl(text::ToUtf8(url));
    if (!parsed) return {};
    WString out(url);
    if (parsed->object.empty() || parsed->object == "/") {
        if (out.empty() || out.back() != u'/') out += u'/';
        out += u"servlet/com.qova.qovamap.Qovamap";
    }
    return out;
}

CXmlNode* CServerWorkspaces::AddImageServerWorkspace(WStringView name, WStringView url,
                                                     WStringView service) {
    // Lets an add work on a fresh object without a prior Create.
    if (!m_document.GetRoot()) Create();
    const WString extended = ExtendUrl(url);
    // The URL is checked before the tree is touched, so a bad URL appends no empty workspace.
    if (extended.empty()) {
        m_errorText = u"Invalid URL";
        return nullptr;
    }
    CXmlNode* workspaces = FindFirst(m_document, u"WORKSPACES");
    // A loaded document without WORKSPACES gets one directly under its root, not under CONFIG/MAP.
    if (!workspaces) workspaces = m_document.GetRoot()->CreateChild(u"WORKSPACES");
    CXmlNode* workspace = workspaces->CreateChild(u"IMAGESERVERWORKSPACE");
    workspace->SetAttribute(u"name", name);
    workspace->SetAttribute(u"url", extended);
    workspace->SetAttribute(u"service", service);
    return workspace;
}

bool CServerWorkspaces::Load(WStringView path) {
    m_errorText.clear();
    if (!m_document.LoadFile(WString(path))) {
        m_errorText = m_document.GetErrorText();
        return false;
    }
    const CXmlNode* workspaces = FindFirst(m_document, u"WORKSPACES");
    // A file that parses but has an empty WORKSPACES gives false with m_errorText still empty.
    return workspaces && workspaces->GetChildCount() > 0;
}

bool CServerWorkspaces::Save(WStringView path) {
    if (!m_document.GetRoot()) return false;
    return WriteTextFile(path, m_document.SaveToString(), 1);
}

bool CServerWorkspaces::FindImageServerWorkspace(WString& name, WString& url,
                                                 WString& service) const {
    // Only the first workspace is reported; later ones are ignored.
    const CXmlNode* workspace = FindFirst(m_document, u"IMAGESERVERWORKSPACE");
    if (!workspace) return false;
    name = workspace->GetAttribute(u"name");
    url = workspace->GetAttribute(u"url");
    service = workspace->GetAttribute(u"service");
    return true;
}
