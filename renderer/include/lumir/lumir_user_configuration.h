// The renderer's user settings and their JSON file form ("lumir.json").
#pragma once

#include <cstdint>
#include <istream>
#include <ostream>

namespace Lumir {

struct UserConfiguration {
    enum class GraphicsAPI : int32_t { D3D12 = 0, Vulkan = 1, Metal = 2, Automatic = 3 };
    enum class Resolution : int32_t { Original = 0, WindowIntegerScale = 1, Manual = 2 };
    enum class Antialiasing : int32_t { None = 0, MSAA2X = 1, MSAA4X = 2, MSAA8X = 3 };
    enum class Filtering : int32_t { Nearest = 0, Linear = 1, AntiAliasedPixelScaling = 2 };
    enum class AspectRatio : int32_t { Original = 0, Expand = 1, Manual = 2 };
    enum class Upscale2D : int32_t { Original = 0, ScaledOnly = 1, All = 2 };
    enum class RefreshRate : int32_t { Original = 0, Display = 1, Manual = 2 };
    enum class InternalColorFormat : int32_t { Standard = 0, High = 1, Automatic = 2 };
    enum class HardwareResolve : int32_t { Disabled = 0, Enabled = 1, Automatic = 2 };

    static constexpr int32_t ResolutionMultiplierLimit = 32;

    GraphicsAPI graphicsAPI = GraphicsAPI::Automatic;
    Resolution resolution = Resolution::WindowIntegerScale;
    int32_t displayBuffering = 0; // 0: two swap-chain buffers, 1: three
    Antialiasing antialiasing = Antialiasing::None;
    double resolutionMultiplier = 2.0;
    int32_t downsampleMultiplier = 1;
    Filtering filtering = Filtering::AntiAliasedPixelScaling;
    AspectRatio aspectRatio = AspectRatio::Original;
    double aspectTarget = double(16.0f / 9.0f);
    AspectRatio extAspectRatio = AspectRatio::Original;
    double extAspectTarget = double(16.0f / 9.0f);
    Upscale2D upscale2D = Upscale2D::ScaledOnly;
    bool threePointFiltering = true;
    RefreshRate refreshRate = RefreshRate::Original;
    int32_t refreshRateTarget = 60; // frames per second
    InternalColorFormat internalColorFormat = InternalColorFormat::Automatic;
    HardwareResolve hardwareResolve = HardwareResolve::Automatic;
    bool idleWorkActive = true;
    bool developerMode = false;

    // Clamps every field into its valid range, in place. Never leaves a value
    // the renderer cannot use (a NaN double takes its default).
    void validate();
    uint32_t msaaSampleCount() const { return msaaSampleCount(antialiasing); }
    static uint32_t msaaSampleCount(Antialiasing antialiasing);
    // Automatic resolves to the backend of this platform (Vulkan).
    static GraphicsAPI resolveGraphicsAPI(GraphicsAPI api);
    static bool isGraphicsAPISupported(GraphicsAPI api);

    bool operator==(const UserConfiguration &) const = default;
};

struct ConfigurationJSON {
    // Reads every field (missing keys keep their defaults). On any JSON error
    // prints "JSON parsing error: ..." on standard error, restores the
    // defaults and returns false; the caller validates the result.
    static bool read(UserConfiguration &configuration, std::istream &stream);
    // Writes the object with 4-space indentation and a final newline.
    static bool write(const UserConfiguration &configuration, std::ostream &stream);
};

} // namespace Lumir
