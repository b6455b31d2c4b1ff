#pragma once
// Dynamic libraries, loaded only from an explicit file: a bare name would let the system's search
// order pick a library from folders that others may write to.
#include <string>

namespace kal::sys {

// A loaded library; move-only, released by its destructor.
class DynamicLibrary {
public:
    DynamicLibrary() = default;
    ~DynamicLibrary();
    DynamicLibrary(DynamicLibrary&& other) noexcept;
    DynamicLibrary& operator=(DynamicLibrary&& other) noexcept;
    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;

    // Loads the file at utf8Path (made absolute first). Its own dependencies are looked up only in
    // its folder and the system folder. Raises kal::Exception with the system's text on failure.
    static DynamicLibrary Load(const std::string& utf8Path);
#ifdef _WIN32
    // A library that comes with Windows, by file name, from the system folder only: many of them
    // are not among the known DLLs that Windows always takes from there, and a copy planted
    // beside the program (a Downloads folder) would otherwise load first.
    static DynamicLibrary LoadSystem(const std::string& fileName);
#endif

    bool IsLoaded() const { return handle_ != nullptr; }
    // The exported symbol, or nullptr when the library lacks it.
    void* Symbol(const char* name) const;
    // The same as a pointer of the function's type F.
    template <typename F>
    F Function(const char* name) const {
        return reinterpret_cast<F>(Symbol(name));
    }
    void Release();

private:
    void* handle_ = nullptr;
};

}  // namespace kal::sys
