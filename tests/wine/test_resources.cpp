// The resources that make pavix.exe a Windows program, read back from this
// test program, which links the same resource script: version information
// from the project's version, the icon and the manifest. And the program
// itself, in a stand-in made the same way: a GUI program with them.
#ifndef UNICODE
#define UNICODE
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// after windows.h, on which it builds
#include <shlwapi.h>

#include "version.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::wstring OwnPath()
{
    std::wstring path(MAX_PATH, L'\0');
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    // The call returns the length without the closing null, so the unused rest of the buffer is
    // cut off. If it fails, the length is 0 and the path is empty.
    path.resize(length);
    return path;
}

std::wstring StandInPath()
{
    const std::wstring own = OwnPath();
    const std::string name = PAVIX_STAND_IN;
    return own.substr(0, own.find_last_of(L"\\/") + 1) + std::wstring(name.begin(), name.end());
}

std::string Utf8(const wchar_t *wide)
{
    // With -1 as the input length, the count includes the closing null: "Pavix" gives 6, and the
    // last resize brings the string back to 5. A failed conversion gives 0; the string is then
    // made one character long, so that the resize leaves it empty and doesn't go below zero.
    const int length = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(length > 0 ? length : 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide, -1, text.data(), length, nullptr, nullptr);
    text.resize(text.size() - 1);
    return text;
}

std::string Resource(const wchar_t *type, int id, HMODULE module = nullptr)
{
    // A null module means this program itself. A resource that isn't there gives an empty string,
    // which the tests check for. The bytes are copied, so the result stays valid after the module
    // is freed.
    const HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(id), type);
    if (!found)
        return {};
    const HGLOBAL loaded = LoadResource(module, found);
    const char *bytes = static_cast<const char *>(LockResource(loaded));
    return bytes ? std::string(bytes, SizeofResource(module, found)) : std::string();
}

// The subsystem written in a program's PE header: console or GUI.
WORD Subsystem(const std::wstring &path)
{
    // The file's bytes are read without loading the program. A file too short or without the
    // expected signatures gives 0, which is neither of the two subsystems the tests expect.
    std::ifstream in(path.c_str(), std::ios::binary);
    const std::string image(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>{});
    IMAGE_DOS_HEADER dos{};
    if (image.size() < sizeof dos)
        return 0;
    // The headers are copied into structures of their own, since nothing ensures that they are
    // aligned within the string.
    image.copy(reinterpret_cast<char *>(&dos), sizeof dos);
    IMAGE_NT_HEADERS64 nt{};
    const auto at = static_cast<std::size_t>(dos.e_lfanew);
    // e_lfanew is where the PE header starts in the file. The size is checked before the copy,
    // which would throw for a start past the end and fill only part of the structure for a header
    // cut short.
    if (dos.e_magic != IMAGE_DOS_SIGNATURE || image.size() < at + sizeof nt)
        return 0;
    image.copy(reinterpret_cast<char *>(&nt), sizeof nt, at);
    return nt.Signature == IMAGE_NT_SIGNATURE ? nt.OptionalHeader.Subsystem : 0;
}

TEST(WindowsResources, VersionInformationFromTheProjectVersion)
{
    const std::wstring path = OwnPath();
    DWORD unused = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &unused);
    // A size of 0 means that the program carries no version information.
    ASSERT_GT(size, 0u);
    std::vector<char> info(size);
    ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, info.data()));

    // VerQueryValueW copies nothing: it sets value to a place inside info, which must therefore
    // stay alive and unchanged while value is read.
    void *value = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", &value, &length));
    const auto *fixed = static_cast<const VS_FIXEDFILEINFO *>(value);
    // Each DWORD holds two numbers, the first in the upper 16 bits. Version 1.5.1 gives 0x00010005
    // here and 0x00010000 in the lower half, whose last number is 0.
    EXPECT_EQ(fixed->dwFileVersionMS, static_cast<DWORD>(PAVIX_VERSION_MAJOR << 16 | PAVIX_VERSION_MINOR));
    EXPECT_EQ(fixed->dwFileVersionLS, static_cast<DWORD>(PAVIX_VERSION_PATCH << 16));
    EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
    EXPECT_EQ(fixed->dwProductVersionLS, fixed->dwFileVersionLS);
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));

    // French, in Unicode.
    ASSERT_TRUE(VerQueryValueW(info.data(), L"\\VarFileInfo\\Translation", &value, &length));
    // Four bytes are exactly one pair of language and code page, so there is no second
    // translation.
    ASSERT_EQ(length, 4u);
    const auto *translation = static_cast<const WORD *>(value);
    EXPECT_EQ(translation[0], 0x040C);
    EXPECT_EQ(translation[1], 1200);

    const struct {
        const wchar_t *key;
        std::string value;
    } strings[] = {
        {L"ProductName", "Pavix"},
        {L"CompanyName", "Ostrevan"},
        {L"FileDescription", "Pavix, fichier d'adresses et de téléphones"},
        {L"FileVersion", PAVIX_VERSION},
        {L"ProductVersion", PAVIX_VERSION},
        {L"OriginalFilename", "pavix.exe"},
    };
    for (const auto &s : strings) {
        // The block's name is the pair above in hexadecimal: 040C, then 1200 as 04B0. If the
        // language or code page changes in the resource script, this key must change with it.
        const std::wstring key = std::wstring(L"\\StringFileInfo\\040C04B0\\") + s.key;
        SCOPED_TRACE(Utf8(s.key));
        ASSERT_TRUE(VerQueryValueW(info.data(), key.c_str(), &value, &length));
        EXPECT_EQ(Utf8(static_cast<const wchar_t *>(value)), s.value);
    }
}

TEST(WindowsResources, IconForExplorer)
{
    // The group names the icon's images; the one image is 32 x 32.
    EXPECT_FALSE(Resource(RT_GROUP_ICON, 1).empty());
    const HICON icon = static_cast<HICON>(
        LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1), IMAGE_ICON, 32, 32, LR_DEFAULTCOLOR));
    ASSERT_NE(icon, nullptr);
    // An icon loaded without LR_SHARED belongs to the caller, who must destroy it.
    DestroyIcon(icon);
}

TEST(WindowsResources, ManifestAsksForThemedControlsAndNoElevation)
{
    // Number 1 is the one under which Windows looks for a program's manifest when it starts it.
    const std::string manifest = Resource(RT_MANIFEST, 1);
    ASSERT_FALSE(manifest.empty());
    EXPECT_NE(manifest.find("name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\""),
              std::string::npos);
    EXPECT_NE(manifest.find("level=\"asInvoker\""), std::string::npos);
    // Qt sets the DPI awareness itself; a declaration would override it.
    EXPECT_EQ(manifest.find("<dpiAware"), std::string::npos);
    EXPECT_EQ(manifest.find("<dpiAwareness"), std::string::npos);
}

// The system read the manifest when it started this program: its activation
// context sends comctl32.dll to the common controls of version 6.
TEST(WindowsResources, ManifestBringsCommonControlsVersion6)
{
    ACTCTX_SECTION_KEYED_DATA found{};
    // The call reads the structure's size first and fails if it isn't set.
    found.cbSize = sizeof found;
    ASSERT_TRUE(FindActCtxSectionStringW(FIND_ACTCTX_SECTION_KEY_RETURN_HACTCTX, nullptr,
                                         ACTIVATION_CONTEXT_SECTION_DLL_REDIRECTION, L"comctl32.dll",
                                         &found));
    SIZE_T size = 0;
    DWORD index = found.ulAssemblyRosterIndex;
    // This call only asks for the size. It reports failure because there is no buffer, so its
    // result is left unchecked and the size is tested instead.
    QueryActCtxW(0, found.hActCtx, &index, AssemblyDetailedInformationInActivationContext, nullptr, 0, &size);
    ASSERT_GT(size, 0u);
    std::vector<char> buffer(size);
    ASSERT_TRUE(QueryActCtxW(0, found.hActCtx, &index, AssemblyDetailedInformationInActivationContext,
                             buffer.data(), size, &size));
    const auto *assembly =
        reinterpret_cast<const ACTIVATION_CONTEXT_ASSEMBLY_DETAILED_INFORMATION *>(buffer.data());
    // The structure's strings lie in the same buffer, so the identity is turned into a string of
    // its own while the buffer lives.
    const std::string identity = Utf8(assembly->lpAssemblyEncodedAssemblyIdentity);
    EXPECT_NE(identity.find("Microsoft.Windows.Common-Controls"), std::string::npos) << identity;
    EXPECT_NE(identity.find("version=\"6."), std::string::npos) << identity;
    // FIND_ACTCTX_SECTION_KEY_RETURN_HACTCTX adds a reference to the context, given back here.
    ReleaseActCtx(found.hActCtx);
}

// pavix_windows_program makes a program that opens no console window and
// carries the resources; this test itself is a console program.
TEST(WindowsResources, ProgramIsAGuiProgramWithTheResources)
{
    const std::wstring program = StandInPath();
    EXPECT_EQ(Subsystem(program), IMAGE_SUBSYSTEM_WINDOWS_GUI);
    // This program serves as the counterpart: the two different results show that Subsystem()
    // really tells the kinds apart.
    EXPECT_EQ(Subsystem(OwnPath()), IMAGE_SUBSYSTEM_WINDOWS_CUI);

    // Loaded as data, the program can have its resources read but none of its code is run.
    const HMODULE module = LoadLibraryExW(program.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module, nullptr);
    EXPECT_FALSE(Resource(RT_GROUP_ICON, 1, module).empty());
    EXPECT_NE(Resource(RT_MANIFEST, 1, module).find("Microsoft.Windows.Common-Controls"), std::string::npos);
    FreeLibrary(module);

    DWORD unused = 0;
    // The version functions open the file by its path, so they work after the module has been
    // freed.
    const DWORD size = GetFileVersionInfoSizeW(program.c_str(), &unused);
    ASSERT_GT(size, 0u);
    std::vector<char> info(size);
    ASSERT_TRUE(GetFileVersionInfoW(program.c_str(), 0, size, info.data()));
    void *value = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(info.data(), L"\\StringFileInfo\\040C04B0\\ProductName", &value, &length));
    EXPECT_EQ(Utf8(static_cast<const wchar_t *>(value)), "Pavix");
}

} // namespace
