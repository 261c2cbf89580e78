// What the installer carries beside its code, read back from the built files: the application
// manifest (well-formed XML, requireAdministrator, the supportedOS entries of Vista to 11, DPI
// awareness and the common controls 6) and the version record made from the build's texts
// (LibWeaveSetup-texts.exe is built with VERSION "3.1 RC 2", PRODUCT, DESCRIPTION, COMPANY and
// COPYRIGHT of its own; LibWeaveSetup-pages.exe with VERSION "2.5 pages" and the defaults).
#include <gtest/gtest.h>
#include <objbase.h>
#include <windows.h>
// after windows.h, which they need
#include <winver.h>
#include <xmllite.h>

#include <set>
#include <string>
#include <vector>

#include "tests/win/wintest.h"

namespace {

std::string manifestOf(const std::string& program) {
  HMODULE m = LoadLibraryExA(program.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (!m) return {};
  std::string text;
  HRSRC r = FindResourceA(m, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(24));
  if (r) {
    HGLOBAL g = LoadResource(m, r);
    const char* bytes = static_cast<const char*>(LockResource(g));
    if (bytes) text.assign(bytes, SizeofResource(m, r));
  }
  FreeLibrary(m);
  return text;
}

// What the XML reader of the system makes of a document: whether it is well-formed, the execution
// level asked for and the supportedOS identifiers.
struct Manifest {
  bool wellFormed = false;
  std::wstring level;
  std::set<std::wstring> supportedOs;
  std::wstring dpiAware;              // the element's text
  std::vector<std::wstring> depends;  // each dependency: name version key architecture
};

std::wstring attribute(IXmlReader* reader, const wchar_t* name) {
  const wchar_t* value = nullptr;
  if (reader->MoveToAttributeByName(name, nullptr) != S_OK) return {};
  reader->GetValue(&value, nullptr);
  std::wstring result = value ? value : L"";
  reader->MoveToElement();
  return result;
}

Manifest readManifest(const std::string& xml) {
  Manifest m;
  using Create = HRESULT(WINAPI*)(REFIID, void**, IMalloc*);
  HMODULE lite = LoadLibraryA("xmllite.dll");
  auto create = lite ? reinterpret_cast<Create>(
                           reinterpret_cast<void*>(GetProcAddress(lite, "CreateXmlReader")))
                     : nullptr;
  if (!create) return m;
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, xml.size());
  CopyMemory(GlobalLock(memory), xml.data(), xml.size());
  GlobalUnlock(memory);
  IStream* stream = nullptr;
  IXmlReader* reader = nullptr;
  if (CreateStreamOnHGlobal(memory, TRUE, &stream) == S_OK &&
      create(__uuidof(IXmlReader), reinterpret_cast<void**>(&reader), nullptr) == S_OK &&
      reader->SetInput(stream) == S_OK) {
    XmlNodeType type;
    HRESULT hr = E_FAIL;
    for (int nodes = 0; nodes < 10000 && (hr = reader->Read(&type)) == S_OK; ++nodes) {
      if (type != XmlNodeType_Element) continue;
      const wchar_t* name = nullptr;
      reader->GetLocalName(&name, nullptr);
      std::wstring element = name ? name : L"";
      if (element == L"requestedExecutionLevel") m.level = attribute(reader, L"level");
      if (element == L"supportedOS") m.supportedOs.insert(attribute(reader, L"Id"));
      if (element == L"dpiAware" && reader->Read(&type) == S_OK && type == XmlNodeType_Text) {
        const wchar_t* text = nullptr;
        reader->GetValue(&text, nullptr);
        m.dpiAware = text ? text : L"";
      }
      if (element == L"assemblyIdentity" && attribute(reader, L"name") != L"LibWeave.Installer")
        m.depends.push_back(attribute(reader, L"name") + L" " + attribute(reader, L"version") +
                            L" " + attribute(reader, L"publicKeyToken") + L" " +
                            attribute(reader, L"processorArchitecture"));
    }
    m.wellFormed = hr == S_FALSE;  // the end of the document, not an error
  }
  if (reader) reader->Release();
  if (stream) stream->Release();
  return m;
}

std::string versionText(const std::string& program, const char* key) {
  DWORD ignored = 0;
  DWORD size = GetFileVersionInfoSizeA(program.c_str(), &ignored);
  if (!size) return "<no version record>";
  std::string block(size, '\0');
  if (!GetFileVersionInfoA(program.c_str(), 0, size, block.data())) return "<unreadable>";
  void* value = nullptr;
  UINT length = 0;
  std::string path = std::string("\\StringFileInfo\\040904E4\\") + key;
  if (!VerQueryValueA(block.data(), path.c_str(), &value, &length) || !value) return "<absent>";
  return static_cast<const char*>(value);
}

std::string versionNumbers(const std::string& program) {
  DWORD ignored = 0;
  DWORD size = GetFileVersionInfoSizeA(program.c_str(), &ignored);
  std::string block(size ? size : 1, '\0');
  if (!size || !GetFileVersionInfoA(program.c_str(), 0, size, block.data())) return "<none>";
  void* value = nullptr;
  UINT length = 0;
  if (!VerQueryValueA(block.data(), "\\", &value, &length) || length < sizeof(VS_FIXEDFILEINFO))
    return "<none>";
  auto* info = static_cast<const VS_FIXEDFILEINFO*>(value);
  auto part = [](DWORD word, int high) {
    return std::to_string(high ? HIWORD(word) : LOWORD(word));
  };
  std::string file = part(info->dwFileVersionMS, 1) + "." + part(info->dwFileVersionMS, 0) + "." +
                     part(info->dwFileVersionLS, 1) + "." + part(info->dwFileVersionLS, 0);
  std::string product = part(info->dwProductVersionMS, 1) + "." +
                        part(info->dwProductVersionMS, 0) + "." +
                        part(info->dwProductVersionLS, 1) + "." + part(info->dwProductVersionLS, 0);
  return file == product ? file : file + " / product " + product;
}

class Com {
 public:
  Com() { CoInitialize(nullptr); }
  ~Com() { CoUninitialize(); }
};

}  // namespace

TEST(InstallerResources, TheManifestAsksForAdministratorsAndNamesVistaToEleven) {
  Com com;
  std::string xml = manifestOf(wintest::besideMe("LibWeaveSetup.exe"));
  ASSERT_FALSE(xml.empty()) << "no RT_MANIFEST 1";
  Manifest m = readManifest(xml);
  EXPECT_TRUE(m.wellFormed) << xml;
  EXPECT_EQ(m.level, L"requireAdministrator");
  const std::set<std::wstring> expected = {
      L"{e2011457-1546-43c5-a5fe-008deee3d3f0}",  // Vista
      L"{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",  // 7
      L"{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",  // 8
      L"{1f676c76-80e1-4239-95bb-83d0f6d0da78}",  // 8.1
      L"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",  // 10 and 11
  };
  EXPECT_EQ(m.supportedOs, expected);
  // Aware of the system's dots per inch (the pages scale themselves, Vista to 11 do not stretch
  // them), and the controls of version 6, which take the look of the system that runs them.
  EXPECT_EQ(m.dpiAware, L"true");
  EXPECT_EQ(m.depends, (std::vector<std::wstring>{
                           L"Microsoft.Windows.Common-Controls 6.0.0.0 6595b64144ccf1df x86"}));
  EXPECT_NE(xml.find("<application xmlns=\"urn:schemas-microsoft-com:asm.v3\"><windowsSettings>"),
            std::string::npos);
  // XP SP2 reads the trustInfo safely only in the asm.v2 namespace.
  EXPECT_NE(xml.find("<trustInfo xmlns=\"urn:schemas-microsoft-com:asm.v2\">"), std::string::npos);
}

TEST(InstallerResources, TheManifestCheckCatchesABrokenDocument) {
  Com com;
  std::string xml = manifestOf(wintest::besideMe("LibWeaveSetup.exe"));
  ASSERT_FALSE(xml.empty());
  // An end tag that does not match its start tag.
  std::string broken = xml;
  std::size_t at = broken.find("</application>");
  ASSERT_NE(at, std::string::npos);
  broken.replace(at, 14, "</applicatio>");
  EXPECT_FALSE(readManifest(broken).wellFormed);
}

TEST(InstallerResources, TheVersionRecordCarriesTheBuildsTexts) {
  std::string texts = wintest::besideMe("LibWeaveSetup-texts.exe");
  EXPECT_EQ(versionNumbers(texts), "3.1.0.0");
  EXPECT_EQ(versionText(texts, "FileVersion"), "3.1 RC 2");
  EXPECT_EQ(versionText(texts, "ProductVersion"), "3.1 RC 2");
  EXPECT_EQ(versionText(texts, "ProductName"), "LibWeave Extra");
  EXPECT_EQ(versionText(texts, "FileDescription"), "LibWeave Extra \"Setup\"");
  // Texts of the build are UTF-8; the record holds them as they are, read here in code page 1252.
  EXPECT_EQ(versionText(texts, "CompanyName"), "Weave & S\xF6hne");
  EXPECT_EQ(versionText(texts, "LegalCopyright"), "\xA9 2026 Weave & S\xF6hne");
  EXPECT_EQ(versionText(texts, "OriginalFilename"), "LibWeaveSetup-texts.exe");
}

TEST(InstallerResources, TheDefaultsNameLibWeaveAndLeaveOutCompanyAndCopyright) {
  std::string pages = wintest::besideMe("LibWeaveSetup-pages.exe");
  EXPECT_EQ(versionNumbers(pages), "2.5.0.0");
  EXPECT_EQ(versionText(pages, "FileVersion"), "2.5 pages");
  EXPECT_EQ(versionText(pages, "ProductName"), "LibWeave");
  EXPECT_EQ(versionText(pages, "FileDescription"), "LibWeave Installer");
  EXPECT_EQ(versionText(pages, "OriginalFilename"), "LibWeaveSetup-pages.exe");
  EXPECT_EQ(versionText(pages, "CompanyName"), "<absent>");
  EXPECT_EQ(versionText(pages, "LegalCopyright"), "<absent>");
}
