#pragma once
// A minimal PNG encoder for screenshots: 8-bit RGB, no interlacing.
#include <string>
#include <vector>

namespace kal::e2e {

// rgb holds height rows of width pixels, top row first, three bytes per pixel.
std::vector<unsigned char> EncodePng(int width, int height, const std::vector<unsigned char>& rgb);
// Writes the file; throws kal::Exception naming the path when it cannot.
void WritePng(const std::wstring& path, int width, int height, const std::vector<unsigned char>& rgb);

}  // namespace kal::e2e
