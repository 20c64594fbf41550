#include "platform/win32/code_page.h"

#include <windows.h>

namespace veltram {

unsigned ProgramCodePage() { return GetACP(); }

const LeadBytes& ProgramLeadBytes() {
  static const LeadBytes lead = [] {
    LeadBytes bytes{};
    CPINFO info;
    unsigned code_page = ProgramCodePage();
    if (code_page == CP_UTF8 || !GetCPInfo(code_page, &info) || info.MaxCharSize != 2) {
      return bytes;
    }
    for (std::size_t i = 0; i + 1 < MAX_LEADBYTES && info.LeadByte[i] != 0; i += 2) {
      for (unsigned b = info.LeadByte[i]; b <= info.LeadByte[i + 1]; ++b) bytes[b] = true;
    }
    return bytes;
  }();
  return lead;
}

std::size_t ProgramLastPartStart(std::string_view path) {
  return LastPartStart(path, ProgramLeadBytes());
}

Character FirstCodePageCharacter(unsigned code_page, const LeadBytes& lead, std::string_view text) {
  if (code_page == CP_UTF8) return FirstUtf8Character(text);
  std::size_t length = lead[static_cast<unsigned char>(text[0])] && text.size() > 1 ? 2 : 1;
  // A character of these code pages is one UTF-16 unit; bytes that make none are refused.
  wchar_t units[2];
  int count = MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, text.data(),
                                  static_cast<int>(length), units, 2);
  if (count != 1) return {1, kNoCharacter};
  return {length, static_cast<char32_t>(units[0])};
}

bool WideToCodePage(unsigned code_page, std::wstring_view wide, std::string& bytes) {
  bytes.clear();
  if (wide.empty()) return true;
  int units = static_cast<int>(wide.size());
  // UTF-8 refuses half a surrogate pair by itself and takes no question about a default
  // character; every other code page is asked for no look-alike and tells where it put '?'.
  bool utf8 = code_page == CP_UTF8;
  DWORD flags = utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
  BOOL used_default = FALSE;
  BOOL* ask_default = utf8 ? nullptr : &used_default;
  int size =
      WideCharToMultiByte(code_page, flags, wide.data(), units, nullptr, 0, nullptr, ask_default);
  bool exact = size > 0 && !used_default;
  if (size == 0 && utf8) {
    flags = 0;  // The near form: U+FFFD for each half pair.
    size = WideCharToMultiByte(code_page, flags, wide.data(), units, nullptr, 0, nullptr, nullptr);
  }
  if (size <= 0) return false;
  bytes.resize(static_cast<std::size_t>(size));
  WideCharToMultiByte(code_page, flags, wide.data(), units, bytes.data(), size, nullptr,
                      ask_default);
  return exact && !used_default;
}

bool CodePageToWide(unsigned code_page, std::string_view bytes, std::wstring& wide) {
  wide.clear();
  if (bytes.empty()) return true;
  int count = static_cast<int>(bytes.size());
  DWORD flags = MB_ERR_INVALID_CHARS;
  int size = MultiByteToWideChar(code_page, flags, bytes.data(), count, nullptr, 0);
  bool exact = size > 0;
  if (!exact) {
    flags = 0;
    size = MultiByteToWideChar(code_page, flags, bytes.data(), count, nullptr, 0);
  }
  if (size <= 0) return false;
  wide.resize(static_cast<std::size_t>(size));
  MultiByteToWideChar(code_page, flags, bytes.data(), count, wide.data(), size);
  return exact;
}

bool AppendExactly(unsigned code_page, std::wstring_view wide, std::string& bytes) {
  std::string converted;
  if (WideToCodePage(code_page, wide, converted)) {
    bytes += converted;
    return true;
  }
  while (!wide.empty()) {
    // One character: a high surrogate with the low one after it, or a single unit.
    bool pair = wide.size() > 1 && (wide[0] & 0xFC00) == 0xD800 && (wide[1] & 0xFC00) == 0xDC00;
    std::size_t length = pair ? 2 : 1;
    if (WideToCodePage(code_page, wide.substr(0, length), converted)) {
      bytes += converted;
    } else {
      bytes.push_back('\0');
    }
    wide.remove_prefix(length);
  }
  return false;
}

}  // namespace veltram
