// Runs one list through the headless renderer and writes the framebuffer.
//
//   lumir_headless_tool [--rdram IMAGE | --size BYTES] (--rdp LIST | --display-list LIST FAMILY)
//       --at ADDRESS --framebuffer ADDRESS WIDTH HEIGHT 16|32 [--no-draw] [--raw OUT] [--png OUT]
//
// IMAGE and LIST are raw bytes in console byte order; LIST is copied into
// the image at ADDRESS and run from there (an RDP list to its end). The end
// of the frame draws every framebuffer pair and writes it back into the
// image, as the console's rasteriser would; --no-draw only builds the
// frame, leaving framebuffer memory as the list found it. The raw output
// holds the framebuffer's bytes in console order; the PNG its RGBA. Frames
// are drawn with the program's default settings.
// Numbers may be decimal or 0x-prefixed hexadecimal. Status 0 on success,
// 2 for bad arguments or files, 1 when the renderer cannot run.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <stb/stb_image_write.h>

#include "lumir_headless.h"

namespace {

using Lumir::testing::HeadlessFrame;
using Lumir::testing::HeadlessRenderer;
using Lumir::testing::HeadlessRequest;

constexpr const char *Usage =
    "usage: lumir_headless_tool [--rdram IMAGE | --size BYTES] (--rdp LIST | --display-list LIST FAMILY)\n"
    "           --at ADDRESS --framebuffer ADDRESS WIDTH HEIGHT 16|32 [--no-draw] [--raw OUT] [--png OUT]\n";

int fail(const std::string &message) {
    fprintf(stderr, "lumir_headless_tool: %s\n%s", message.c_str(), Usage);
    return 2;
}

bool parseNumber(const char *text, uint64_t &value) {
    if (text == nullptr || *text == '\0' || *text == '-') return false;
    errno = 0;
    char *end = nullptr;
    value = std::strtoull(text, &end, 0);
    return errno == 0 && *end == '\0';
}

bool readFile(const std::string &path, std::vector<uint8_t> &bytes, std::string &error) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = "cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    bytes.assign(std::istreambuf_iterator<char>(file), {});
    return true;
}

bool writeFile(const std::string &path, const std::vector<uint8_t> &bytes) {
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
    return bool(file);
}

} // namespace

int main(int argc, char **argv) {
    std::string rdramPath, listPath, familyName, rawPath, pngPath;
    uint64_t size = 8u << 20, at = 0, fbAddress = 0, width = 0, height = 0, bits = 0;
    bool haveList = false, haveAt = false, haveFramebuffer = false, displayList = false, haveSize = false;
    bool draw = true;
    for (int i = 1; i < argc; i++) {
        const std::string arg = argv[i];
        const auto value = [&](int offset) -> const char * { return i + offset < argc ? argv[i + offset] : nullptr; };
        if (arg == "--rdram" && value(1)) {
            rdramPath = argv[++i];
        } else if (arg == "--size") {
            if (!parseNumber(value(1), size)) return fail("--size needs a byte count");
            haveSize = true;
            i++;
        } else if (arg == "--rdp" && value(1)) {
            listPath = argv[++i];
            haveList = true;
        } else if (arg == "--display-list" && value(2)) {
            listPath = argv[++i];
            familyName = argv[++i];
            haveList = displayList = true;
        } else if (arg == "--at") {
            if (!parseNumber(value(1), at)) return fail("--at needs an address");
            haveAt = true;
            i++;
        } else if (arg == "--framebuffer") {
            if (!parseNumber(value(1), fbAddress) || !parseNumber(value(2), width) || !parseNumber(value(3), height) ||
                !parseNumber(value(4), bits)) {
                return fail("--framebuffer needs ADDRESS WIDTH HEIGHT 16|32");
            }
            haveFramebuffer = true;
            i += 4;
        } else if (arg == "--no-draw") {
            draw = false;
        } else if (arg == "--raw" && value(1)) {
            rawPath = argv[++i];
        } else if (arg == "--png" && value(1)) {
            pngPath = argv[++i];
        } else {
            return fail("unknown or incomplete argument '" + arg + "'");
        }
    }
    if (!haveList || !haveAt || !haveFramebuffer) return fail("a list, --at and --framebuffer are required");
    if (!rdramPath.empty() && haveSize) return fail("--rdram and --size exclude each other");

    HeadlessRequest request;
    std::string error;
    if (!rdramPath.empty()) {
        if (!readFile(rdramPath, request.rdram, error)) return fail(error);
    } else {
        if (size == 0 || size > (64u << 20)) return fail("--size must be 1 to 67108864 bytes");
        request.rdram.assign(size_t(size), 0);
    }
    std::vector<uint8_t> list;
    if (!readFile(listPath, list, error)) return fail(error);
    if (at > request.rdram.size() || list.size() > request.rdram.size() - at) {
        return fail("the list (" + std::to_string(list.size()) + " bytes at " + std::to_string(at) +
                    ") does not fit the image of " + std::to_string(request.rdram.size()) + " bytes");
    }
    std::memcpy(request.rdram.data() + at, list.data(), list.size());
    if (displayList && !HeadlessRenderer::familyFromName(familyName, request.family)) {
        return fail("unknown microcode family '" + familyName + "' (F3D, F3DGOLDEN, F3DPD, F3DWAVE, F3DEX, F3DEX2, "
                    "F3DZEX2, S2DEX, S2DEX2, L3DEX2)");
    }
    if (width > 0xFFFFFFFFu || height > 0xFFFFFFFFu || fbAddress > 0xFFFFFFFFu || at > 0xFFFFFFFFu) {
        return fail("addresses and sizes must fit 32 bits");
    }
    request.list = displayList ? HeadlessRequest::List::DisplayList : HeadlessRequest::List::RDP;
    request.start = uint32_t(at);
    request.end = uint32_t(at + list.size());
    request.framebufferAddress = uint32_t(fbAddress);
    request.width = uint32_t(width);
    request.height = uint32_t(height);
    request.bitsPerPixel = uint32_t(bits);
    request.renderToRAM = draw;

    std::unique_ptr<HeadlessRenderer> renderer = HeadlessRenderer::create(error);
    if (renderer == nullptr) {
        fprintf(stderr, "lumir_headless_tool: %s\n", error.c_str());
        return 1;
    }
    HeadlessFrame frame;
    if (!renderer->render(request, frame, error)) return fail(error);

    if (!rawPath.empty()) {
        std::vector<uint8_t> raw;
        for (uint32_t word : frame.words) {
            if (request.bitsPerPixel == 32) raw.push_back(uint8_t(word >> 24)), raw.push_back(uint8_t(word >> 16));
            raw.push_back(uint8_t(word >> 8));
            raw.push_back(uint8_t(word));
        }
        if (!writeFile(rawPath, raw)) return fail("cannot write " + rawPath);
    }
    if (!pngPath.empty() &&
        stbi_write_png(pngPath.c_str(), int(frame.width), int(frame.height), 4, frame.rgba.data(),
                       int(frame.width) * 4) == 0) {
        return fail("cannot write " + pngPath);
    }
    return 0;
}
