/*
 * Checks what the program can learn of its surroundings: environment variables, its own folder and
 * the user's locale. The first test changes a variable of this process and unsets it again; the
 * others only read.
 */
#include <gtest/gtest.h>

#include <string>

#include "sys/env.h"
#include "sys/file.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <cstdlib>
#endif

using namespace kal::sys;

namespace {

// A null value removes the variable. SetEnvironmentVariableA does that by itself, while setenv
// needs a real string.
void SetVariable(const char* name, const char* value) {
#ifdef _WIN32
    SetEnvironmentVariableA(name, value);
#else
    if (value) setenv(name, value, 1); else unsetenv(name);
#endif
}

TEST(Environment, SetEmptyAndUnsetAreTold) {
    const char* name = "KAL_I18N_TEST_VARIABLE";
    SetVariable(name, nullptr);
    EXPECT_EQ(std::nullopt, EnvironmentVariable(name));
    SetVariable(name, "");
    EXPECT_EQ(std::optional<std::string>(""), EnvironmentVariable(name));
    const std::string longValue(1000, 'x');  // longer than the first buffer
    SetVariable(name, ("nl_BE.UTF-8" + longValue).c_str());
    EXPECT_EQ("nl_BE.UTF-8" + longValue, EnvironmentVariable(name).value_or("?"));
    SetVariable(name, nullptr);
}

TEST(Environment, ExecutableFolderHoldsThisProgram) {
    const std::string folder = ExecutableFolder();
    // Stops the test here, since back() of an empty string is undefined.
    ASSERT_FALSE(folder.empty());
#ifdef _WIN32
    EXPECT_EQ('\\', folder.back());
    EXPECT_TRUE(FileExists(folder + "i18n_tests.exe")) << folder;
#else
    EXPECT_EQ('/', folder.back());
    EXPECT_TRUE(FileExists(folder + "i18n_tests")) << folder;
#endif
}

TEST(Environment, UserLocaleIsLanguageUnderscoreCountryOrNothing) {
    const std::string locale = UserDefaultLocale();
    if (locale.empty()) return;  // the system does not tell (always so on POSIX)
    const size_t bar = locale.find('_');
    ASSERT_NE(std::string::npos, bar) << locale;
    // For "nl_BE" bar is 2 and 5 - 2 - 1 = 2 characters follow it, the shortest form that passes.
    EXPECT_GE(bar, 2u) << locale;
    EXPECT_GE(locale.size() - bar - 1, 2u) << locale;
}

}  // namespace
