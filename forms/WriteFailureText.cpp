/*
 * Turns the result of a refused write into translated text and shows it in an error box.
 * WriteFailureReason maps the error code to a sentence, WriteFailureText puts the general message
 * in front of it, and ShowWriteFailure displays the two together. StoreUnusableText serves both
 * that chain and ShowStoreUnusable, so both boxes name the store folder in the same words.
 */
#include "forms/WriteFailureText.h"

#include <cstring>

#include "pim/store/StoreRoot.h"
#include "platform/kernel/kernel.h"

namespace {

constexpr char16_t kBoxCaption[] = u"Pelmora";

// The pattern with its first "%s" replaced by `argument`. Translated texts are not handed to
// Format: a translation with a stray conversion would read arguments that are not there.
CWideString WithArgument(const CWideString& pattern, const CWideString& argument) {
  const int at = pattern.Find(u"%s");
  if (at < 0) return pattern;
  // For the pattern "Cannot use %s." the mark is at 11: Left(11) gives "Cannot use " and Mid(13)
  // the full stop. A "%s" inside the argument stays as it is.
  CWideString text = pattern.Left(at);
  text += argument;
  text += pattern.Mid(at + 2);
  return text;
}

CWideString FromUtf8(const char* text) { return CWideString(Utf8ToWide(text).c_str()); }

}  // namespace

CWideString WriteFailureReason(const CLanguage& language, const WriteResult& result) {
  switch (result.error) {
    case WriteError::readOnly:
      return language.Translate("error.ReadOnly");
    case WriteError::noPermission:
      return language.Translate("error.NoPermission");
    case WriteError::diskFull:
      return language.Translate("error.DiskFull");
    case WriteError::folderMissing:
      return language.Translate("error.FolderMissing");
    case WriteError::outsideStore:
      return language.Translate("error.OutsideStore");
    case WriteError::changed:
      return language.Translate("error.Changed");
    case WriteError::storeUnusable:
      return StoreUnusableText(language);
    // These two have no sentence of their own and go on to the errno below.
    case WriteError::none:
    case WriteError::other:
      break;
  }
  // Without an errno there is nothing more to say than that it failed.
  if (result.sysError == 0) return CWideString();
  return WithArgument(language.Translate("error.Other"), FromUtf8(std::strerror(result.sysError)));
}

CWideString WriteFailureText(const CLanguage& language, const WriteResult& result) {
  CWideString text = language.Translate("error.NotSaved");
  const CWideString reason = WriteFailureReason(language, result);
  // An error without a known reason gives an empty string; the line break is then left out too.
  if (reason.GetLength() > 0) {
    text += u"\n";
    text += reason;
  }
  return text;
}

CWideString StoreUnusableText(const CLanguage& language) {
  return WithArgument(language.Translate("error.StoreUnusable"), FromUtf8(ResolveStoreRoot().path.c_str()));
}

void ShowWriteFailure(HWND owner, const CLanguage& language, const WriteResult& result) {
  // The temporary text lives until MessageBoxW has returned, so the pointer stays valid while the
  // box is open.
  MessageBoxW(owner, WriteFailureText(language, result).GetText(), kBoxCaption, MB_OK | MB_ICONERROR);
}

void ShowStoreUnusable(HWND owner, const CLanguage& language) {
  MessageBoxW(owner, StoreUnusableText(language).GetText(), kBoxCaption, MB_OK | MB_ICONERROR);
}
