/*
 * Carries the access list of the file at a path over to an open file. Both lists are read first,
 * and the target is written only when its entries or its protection from inheritance differ.
 */
#include "platform/attributes_windows.h"

#include <aclapi.h>

#include <cstring>

#include "platform/win_entry_name.h"
#include "platform/win_error.h"

namespace platform {

namespace {

bool sameAccessControl(const ACL* one, const ACL* other) {
  // A null list grants everyone full access, while an empty one grants nothing, so null matches
  // only null.
  if (one == nullptr || other == nullptr) return one == other;
  return one->AclSize == other->AclSize && std::memcmp(one, other, one->AclSize) == 0;
}

}  // namespace

SysError copyAccessControl(const std::wstring& from, HANDLE to) {
  if (onPosixHost()) return {};
  PACL old = nullptr, fresh = nullptr;
  PSECURITY_DESCRIPTOR oldDescriptor = nullptr, freshDescriptor = nullptr;
  DWORD status = GetNamedSecurityInfoW(from.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                       &old, nullptr, &oldDescriptor);
  if (status != ERROR_SUCCESS) return windowsError(status);
  SECURITY_DESCRIPTOR_CONTROL control = 0, freshControl = 0;
  DWORD revision = 0;
  GetSecurityDescriptorControl(oldDescriptor, &control, &revision);
  // Failing to read the target's list is no error: its descriptor stays null, which forces the
  // write below.
  if (GetSecurityInfo(to, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &fresh, nullptr,
                      &freshDescriptor) == ERROR_SUCCESS) {
    GetSecurityDescriptorControl(freshDescriptor, &freshControl, &revision);
  }
  const bool protectedList = (control & SE_DACL_PROTECTED) != 0;
  if (freshDescriptor == nullptr || !sameAccessControl(old, fresh) ||
      protectedList != ((freshControl & SE_DACL_PROTECTED) != 0)) {
    // The list itself does not say whether it is shut to inherited entries, so a flag carries that
    // over.
    const SECURITY_INFORMATION what =
        DACL_SECURITY_INFORMATION |
        (protectedList ? PROTECTED_DACL_SECURITY_INFORMATION : UNPROTECTED_DACL_SECURITY_INFORMATION);
    status = SetSecurityInfo(to, SE_FILE_OBJECT, what, nullptr, nullptr, old, nullptr);
  }
  // The lists point into these descriptors, so they are freed only after the write has used the
  // old one.
  LocalFree(oldDescriptor);
  if (freshDescriptor != nullptr) LocalFree(freshDescriptor);
  return status == ERROR_SUCCESS ? SysError{} : windowsError(status);
}

}  // namespace platform
