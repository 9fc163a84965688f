// The Windows calls that wait for a file another program holds: they succeed
// once it is let go within about two seconds, fail with the system's reason
// when it is not, and never wait on any other failure.
#ifdef _WIN32

#include "platform/sharing_retry_windows.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "fixtures/temp_folder.h"

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

std::wstring wide(const std::filesystem::path& path) { return path.wstring(); }

// Holds a file open without sharing it, from now until `milliseconds` have
// passed (on a thread of its own) or until the object goes.
class Holder {
 public:
  // A negative time starts no thread, and the file then stays held until the destructor runs.
  Holder(const std::wstring& path, int milliseconds) {
    // Share mode 0 makes other opens fail with a sharing violation. OPEN_ALWAYS creates the file
    // when it is missing, so each row can start with a Holder even after the row before renamed
    // over or removed the file.
    handle_ = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(handle_, INVALID_HANDLE_VALUE);
    if (milliseconds >= 0) {
      thread_ = std::thread([this, milliseconds] {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
        CloseHandle(handle_);
      });
    }
  }
  ~Holder() {
    // When there is a thread, it closes the handle itself, so the destructor only waits for it;
    // closing here as well would close the handle twice.
    if (thread_.joinable()) {
      thread_.join();
    } else {
      CloseHandle(handle_);
    }
  }
  // The thread keeps a pointer to this object, and a copy would close the same handle again.
  Holder(const Holder&) = delete;
  Holder& operator=(const Holder&) = delete;

 private:
  HANDLE handle_ = INVALID_HANDLE_VALUE;
  std::thread thread_;
};

struct Attempt {
  bool done;
  DWORD error;
  Clock::duration took;
};

template <typename Call>
Attempt attempt(Call call) {
  const auto start = Clock::now();
  const bool done = call();
  // A braced list is evaluated from left to right, so the error is read before the clock is asked
  // again, which keeps other calls from changing it.
  return {done, done ? DWORD{ERROR_SUCCESS} : GetLastError(), Clock::now() - start};
}

TEST(SharingRetry, EachCallSucceedsOnceTheFileIsLetGo) {
  TempFolder folder;
  const std::wstring held = wide(folder.path() / "held.map");
  const std::wstring other = wide(folder.path() / "other.tmp");
  const struct {
    const char* name;
    bool (*call)(const std::wstring& held, const std::wstring& other);
  } cases[] = {
      {"open", [](const std::wstring& h, const std::wstring&) {
         const HANDLE file = createFileWhenFree(h.c_str(), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, 0);
         if (file == INVALID_HANDLE_VALUE) return false;
         CloseHandle(file);
         return true;
       }},
      {"replacing rename", [](const std::wstring& h, const std::wstring& o) {
         // The source is created and closed at once, so the held target is the only file the
         // rename can be waiting for.
         CloseHandle(CreateFileW(o.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
         return moveFileWhenFree(o.c_str(), h.c_str(), MOVEFILE_REPLACE_EXISTING) != FALSE;
       }},
      {"removal", [](const std::wstring& h, const std::wstring&) { return deleteFileWhenFree(h.c_str()) != FALSE; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Attempt result{};
    {
      const Holder holder(held, 400);
      result = attempt([&] { return c.call(held, other); });
    }
    EXPECT_TRUE(result.done) << result.error;
    // The holder's 400 ms begin slightly before the clock starts, so the check asks for only 300.
    EXPECT_GE(result.took, std::chrono::milliseconds(300)) << "it did not wait for the file";
  }
}

TEST(SharingRetry, AFileKeptLongerFailsWithTheSystemsReasonAfterAboutTwoSeconds) {
  TempFolder folder;
  const std::wstring held = wide(folder.path() / "held.map");
  // Declared after the folder and so destroyed before it, which lets go of the file before the
  // folder goes.
  const Holder holder(held, -1);
  const Attempt result = attempt([&] {
    const HANDLE file = createFileWhenFree(held.c_str(), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, 0);
    // On failure CloseHandle is skipped, so it cannot replace the sharing violation that attempt
    // reads next.
    return file != INVALID_HANDLE_VALUE && CloseHandle(file);
  });
  EXPECT_FALSE(result.done);
  EXPECT_EQ(result.error, static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  EXPECT_GE(result.took, std::chrono::milliseconds(kInUseRetryMilliseconds - 100));
}

TEST(SharingRetry, AnyOtherFailureStandsAtOnce) {
  TempFolder folder;
  const std::wstring missing = wide(folder.path() / "missing.map");
  const Attempt result = attempt([&] { return deleteFileWhenFree(missing.c_str()) != FALSE; });
  EXPECT_FALSE(result.done);
  EXPECT_EQ(result.error, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  // Half the retry time is ample for a single try, yet too short for a call that waited the full
  // time.
  EXPECT_LT(result.took, std::chrono::milliseconds(kInUseRetryMilliseconds / 2));
}

}  // namespace
}  // namespace platform

#endif
