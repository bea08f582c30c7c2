/*
 * Draws the video picture through CRT shader presets run by a library loaded at run time, and
 * writes the result to the swap chain. User settings live in mutex-guarded globals with a version
 * number, and a filter copies them and builds its chains when that version changes. A frame goes
 * from the video renderer into a source texture and through the main chain. From there it goes
 * either to the output, or into one of two kept textures that a second chain, the beam simulator,
 * shows over several display refreshes. With HDR active, output first lands in a float texture
 * that a compose pass scales into the swap chain.
 */
#include "lumir/lumir_crt_filter_settings.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <mutex>

#include "lumir/lumir_crt_library.h"
#include "lumir/lumir_hdr_output.h"
#include "lumir/lumir_render_worker.h"
#include "orvane/vulkan/vulkan_interface.h"

namespace Lumir {

namespace {
// Guards the settings and their version together, so that a reader sees a version bump no earlier
// than the settings it belongs to.
std::mutex crtSettingsMutex;
CrtFilter::Settings crtSettings;
// Starts equal to appliedVersion in Impl, so a filter keeps its default settings until the first
// setUserSettings call, unless the environment overrides them.
uint64_t crtSettingsVersion = 0;

std::mutex libraryFileMutex;
std::string libraryFile = CrtLibraryFileName;

// When overridden is set, these settings replace the user's entirely; the two are not merged.
struct EnvOverride {
    CrtFilter::Settings settings;
    bool overridden = false;
};

// Read once per process: the first settings refresh of any filter.
const EnvOverride &envOverride() {
    static const EnvOverride value = [] {
        EnvOverride o;
        const char *crt = getenv("QRV_CRT");
        if (crt == nullptr || crt[0] == '\0') return o;
        // The value 0 switches the filter off but still counts as an override, so user settings
        // cannot turn it back on.
        o.settings.enabled = std::string(crt) != "0";
        o.settings.preset = crt;
        if (const char *w = getenv("QRV_CRT_SRCW")) {
            const long scale = strtol(w, nullptr, 10);
            // Limits the scale to 1 to 64: text, zero and negative numbers give 1, and 100 gives
            // 64.
            o.settings.sourceWidthScale = scale < 2 ? 1 : static_cast<int32_t>(std::min<long>(scale, 64));
        }
        if (const char *b = getenv("QRV_CRT_BEAM")) o.settings.beam = strtol(b, nullptr, 10) != 0;
        o.overridden = true;
        return o;
    }();
    return value;
}

float hdrMaskOverride() {
    static const float value = [] {
        const char *v = getenv("QRV_HDR_MASK");
        if (v == nullptr || v[0] == '\0') return -1.0f;
        char *end = nullptr;
        const float f = strtof(v, &end);
        // No digits, NaN and infinity all give -1, which means no override. The caller tests for
        // values of zero or more, so a negative setting has the same effect.
        return end == v || !std::isfinite(f) ? -1.0f : f;
    }();
    return value;
}

// A bare name such as foo becomes crt/presets/foo.slangp under the working directory. A name with
// an extension or a folder, such as shaders/foo.slangp, is taken relative to the working
// directory, and an absolute path is returned unchanged.
std::string presetPath(const std::string &name) {
    std::error_code error;
    std::filesystem::path cwd = std::filesystem::current_path(error);
    // With an empty base the joined path stays relative, so a failed lookup does not throw here.
    if (error) cwd.clear();
    const std::filesystem::path n(name);
    if (!n.has_extension() && !n.has_parent_path()) return (cwd / "crt" / "presets" / (name + ".slangp")).string();
    if (!n.has_root_directory()) return (cwd / n).string();
    return name;
}
} // namespace

// A render target the filter keeps between frames.
struct CrtTarget {
    std::unique_ptr<orvane::RenderTexture> texture;
    std::unique_ptr<orvane::RenderFramebuffer> framebuffer;
    uint32_t width = 0;
    uint32_t height = 0;
    orvane::RenderFormat format = orvane::RenderFormat::UNKNOWN;

    // True when the target was (re)created.
    bool ensure(orvane::RenderDevice *device, uint32_t w, uint32_t h, const char *name, orvane::RenderFormat f) {
        if (texture != nullptr && w == width && h == height && f == format) return false;
        // The framebuffer refers to the old texture, so it has to go before that texture is
        // replaced.
        framebuffer.reset();
        format = f;
        texture = device->createTexture(
            orvane::RenderTextureDesc::Texture2D(w, h, 1, f, orvane::RenderTextureFlag::RENDER_TARGET));
        texture->setName(name);
        // This array must outlive the createFramebuffer call, because the description holds just a
        // pointer to it.
        const orvane::RenderTexture *attachments[] = {texture.get()};
        orvane::RenderFramebufferDesc desc;
        desc.colorAttachments = attachments;
        desc.colorAttachmentsCount = 1;
        framebuffer = device->createFramebuffer(desc);
        width = w;
        height = h;
        return true;
    }
};

void textureBarrier(orvane::RenderCommandList *list, const orvane::RenderTexture *texture,
                    orvane::RenderTextureLayout layout) {
    const orvane::RenderTextureBarrier barrier{texture, layout};
    list->barriers(orvane::RenderBarrierStage::GRAPHICS, nullptr, 0, &barrier, 1);
}

VkFormat vulkanFormat(const orvane::RenderTexture *texture) {
    const auto *vk = static_cast<const orvane::VulkanTexture *>(texture);
    // The image's own Vulkan format wins when it is set. Otherwise the description's format is
    // translated, and one outside the three cases gives VK_FORMAT_UNDEFINED.
    if (vk->imageFormat != VK_FORMAT_UNDEFINED) return vk->imageFormat;
    switch (texture->getDesc().format) {
    case orvane::RenderFormat::R16G16B16A16_FLOAT: return VK_FORMAT_R16G16B16A16_SFLOAT;
    case orvane::RenderFormat::B8G8R8A8_UNORM: return VK_FORMAT_B8G8R8A8_UNORM;
    case orvane::RenderFormat::R8G8B8A8_UNORM: return VK_FORMAT_R8G8B8A8_UNORM;
    default: return VK_FORMAT_UNDEFINED;
    }
}

// A chain that fails while rendering keeps its handle, so that it can still be freed, but failed
// makes it unusable until createChain replaces it.
struct LibraChain {
    libra_vk_filter_chain_t handle = nullptr;
    bool failed = false;
    bool usable() const { return handle != nullptr && !failed; }
};

struct CrtFilter::Impl {
    orvane::RenderDevice *device = nullptr;
    // Either 2, for SPIR-V devices, or 0, which stops refreshSettings from building chains.
    uint32_t chainBackend = 0;
    CrtLibrary library;
    bool libraryLoaded = false;
    // Limits loading to one attempt per filter, so a missing library is reported once and not on
    // each use.
    bool libraryTried = false;
    // Version of the settings in use; -1 stands for the environment's settings, which therefore
    // are applied once.
    int64_t appliedVersion = 0;
    Settings settings;
    std::string loadedPreset;
    // The main chain's maskstr value, read after the user's parameters were set. -1 means there is
    // no such value, and updateHdrMask then leaves the mask alone.
    float presetMaskStrength = -1.0f;
    float appliedMaskStrength = -1.0f;
    float maskGain = 1.0f;
    float beamHdrScale = 1.0f;
    // Scale last sent to the beam chain. Setting it to -1 makes updateHdrMask send the parameters
    // again.
    float appliedBeamHdrScale = -1.0f;
    float outputGain = 1.0f;
    LibraChain mainChain;
    LibraChain beamChain;
    std::unique_ptr<RenderWorker> setupWorker;

    uint64_t chainFrameCount = 0;
    CrtBeam::Inputs beamInputs;
    // Counts display refreshes, both shown and skipped, and so sets the beam's position within a
    // CRT refresh.
    uint64_t refreshCounter = 0;
    uint32_t displayRefreshRate = 0;
    bool vsync = false;
    bool interpolation = false;
    uint32_t targetRate = 0;
    double beamRatio = 0.0;
    // With the two fields below, this remembers what was last printed, so that the beam status is
    // logged on a change and not per frame.
    double reportedCrtRate = 60.0;
    bool beamReported = false;
    std::string beamReason;

    CrtTarget source;
    // One texture is shown while the next frame is rendered into the other; beamInputs keeps track
    // of which is which.
    CrtTarget beamTargets[2];
    CrtTarget hdrStage;
    const ShaderLibrary *shaderLibrary = nullptr;
    std::unique_ptr<VideoInterfaceDescriptorSet> hdrComposeSet;

    // The chains are freed in the destructor body because the library member, whose functions are
    // needed for it, is destroyed after the body ends.
    ~Impl() {
        if (libraryLoaded) {
            if (mainChain.handle != nullptr) library.libra_vk_filter_chain_free(&mainChain.handle);
            if (beamChain.handle != nullptr) library.libra_vk_filter_chain_free(&beamChain.handle);
        }
    }

    bool loadLibrary() {
        if (libraryTried) return libraryLoaded;
        libraryTried = true;
        std::string file;
        {
            // The name is copied under the lock and the library opened after it is released, so a
            // slow load does not block other users of the name.
            std::lock_guard lock(libraryFileMutex);
            file = libraryFile;
        }
        std::string why;
        libraryLoaded = library.open(file.c_str(), why);
        if (!libraryLoaded)
            fprintf(stderr, "[qrv crt] The CRT preset library %s could not be loaded (%s); the CRT filter is unavailable.\n",
                    file.c_str(), why.c_str());
        return libraryLoaded;
    }

    // Frees the old chain, then marks it failed before trying anything, so an early return leaves
    // it unusable. The mark is cleared at the end, and just when a handle was obtained.
    bool createChain(LibraChain &chain, const std::string &name) {
        if (libraryLoaded && chain.handle != nullptr) library.libra_vk_filter_chain_free(&chain.handle);
        chain.handle = nullptr;
        chain.failed = true;
        if (!loadLibrary()) return false;

        const std::string path = presetPath(name);
        const auto start = std::chrono::steady_clock::now();
        libra_preset_opt_t presetOptions{5, {true, true}};
        libra_shader_preset_t preset = nullptr;
        libra_error_t error = library.libra_preset_create_with_options(path.c_str(), nullptr, &presetOptions, &preset);
        if (error != nullptr) {
            library.report(error, "Loading preset " + path);
            return false;
        }

        // With another backend value nothing is created, the handle stays null and the chain ends
        // up failed.
        if (chainBackend == 2) {
            // The chain's set-up commands are recorded into our own list and
            // run before the call returns.
            libra_device_vk_t record{};
            VkCommandBuffer commandBuffer = VK_NULL_HANDLE;
            // The worker is created on first use and kept for later presets.
            if (device != nullptr && setupWorker == nullptr)
                setupWorker = std::make_unique<RenderWorker>(device, "CRT Filter Setup",
                                                             orvane::RenderCommandListType::DIRECT);
            if (setupWorker != nullptr) {
                auto *vkDevice = static_cast<orvane::VulkanDevice *>(device);
                auto *vkQueue = static_cast<orvane::VulkanCommandQueue *>(setupWorker->commandQueue.get());
                record = {vkDevice->physicalDevice, vkDevice->renderInterface->instance, vkDevice->vk,
                          vkQueue->queue->vk, vkGetInstanceProcAddr};
                commandBuffer = static_cast<orvane::VulkanCommandList *>(setupWorker->commandList.get())->vk;
                RenderWorkerExecution execution(setupWorker.get());
                filter_chain_vk_opt_t chainOptions{5, {}};
                // Locals are destroyed in reverse order, so the queue's mutex is released before
                // the execution object's destructor runs.
                std::lock_guard queueLock(vkQueue->queue->mutex);
                error = library.libra_vk_filter_chain_create_deferred(&preset, record, commandBuffer, &chainOptions,
                                                                      &chain.handle);
            } else {
                filter_chain_vk_opt_t chainOptions{5, {}};
                error = library.libra_vk_filter_chain_create_deferred(&preset, record, commandBuffer, &chainOptions,
                                                                      &chain.handle);
            }
        }
        // The creation call receives the preset's address and may clear it, so it is freed here if
        // it is still set. This covers the error path too.
        if (preset != nullptr) library.libra_preset_free(&preset);
        if (error != nullptr) {
            library.report(error, "Creating the filter chain for " + path);
            if (chain.handle != nullptr) library.libra_vk_filter_chain_free(&chain.handle);
            chain.handle = nullptr;
            chain.failed = true;
            return false;
        }
        chain.failed = chain.handle == nullptr;
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        fprintf(stderr, "[qrv crt] Loaded preset %s in %.1f ms\n", path.c_str(), ms);
        return !chain.failed;
    }

    // Returns -1 both for a missing chain and for a failed read, so callers can treat a negative
    // result as unknown.
    float getParameter(LibraChain &chain, const char *name) {
        if (chain.handle == nullptr) return -1.0f;
        float value = -1.0f;
        libra_error_t error = library.libra_vk_filter_chain_get_param(&chain.handle, name, &value);
        if (error != nullptr) {
            library.report(error, std::string("Reading parameter ") + name);
            return -1.0f;
        }
        return value;
    }

    void setParameter(LibraChain &chain, const std::string &name, float value) {
        if (chain.handle == nullptr) return;
        libra_error_t error = library.libra_vk_filter_chain_set_param(&chain.handle, name.c_str(), value);
        if (error != nullptr) library.report(error, "Setting parameter " + name);
    }

    void setParameters() {
        for (const auto &[name, value] : settings.parameters) setParameter(mainChain, name, value);
    }

    // Entry points call this before using the chains. It is cheap while the version is unchanged,
    // but a change may compile a whole preset on the calling thread.
    void refreshSettings() {
        const EnvOverride &env = envOverride();
        const int64_t version = env.overridden ? -1 : static_cast<int64_t>(CrtFilter::userSettingsVersion());
        if (version == appliedVersion) return;
        // The version was read before the settings. If another thread stores new ones in between,
        // they are kept under the older version and the next refresh applies them again, so no
        // change is lost.
        settings = env.overridden ? env.settings : CrtFilter::userSettings();
        appliedVersion = version;
        if (settings.enabled && chainBackend != 0) {
            try {
                // With the same preset, changed parameters go to the existing chain and the costly
                // rebuild is avoided.
                if (settings.preset == loadedPreset && mainChain.usable()) {
                    setParameters();
                } else {
                    // Stored even if the build fails. As appliedVersion is already updated, a
                    // broken preset is tried again on the next settings change and not on every
                    // frame.
                    loadedPreset = settings.preset;
                    chainFrameCount = 0;
                    // The stored beam frames were made by the old preset and must not be shown
                    // under the new one.
                    beamInputs.clear();
                    presetMaskStrength = appliedMaskStrength = -1.0f;
                    maskGain = 1.0f;
                    if (createChain(mainChain, settings.preset)) {
                        setParameters();
                        presetMaskStrength = getParameter(mainChain, "maskstr");
                    }
                }
                // The beam chain does not depend on the chosen preset, so it is built once and
                // kept. The ratio is zeroed so that decideBeam sends its parameters to the new
                // chain.
                if (settings.beam && !beamChain.usable()) {
                    beamRatio = 0.0;
                    appliedBeamHdrScale = -1.0f;
                    createChain(beamChain, "oru-beam");
                }
            } catch (const std::exception &e) {
                fprintf(stderr, "[qrv crt] Setting up preset %s threw: %s\n", settings.preset.c_str(), e.what());
                // Whichever step threw, failing the main chain turns the whole filter off.
                mainChain.failed = true;
            }
        } else {
            HdrOutput::setCrtState({false, 0.3f, false});
        }
    }

    double computeBeamRatio() {
        const QrvLogic::BeamDecision d = QrvLogic::decideBeam(displayRefreshRate, vsync, interpolation, targetRate);
        // A ratio of 0 means the beam is off; any nonzero reason leads to it.
        const double ratio = d.reason == 0 ? d.refreshesPerCrt : 0.0;
        std::string reason;
        if (d.reason == 2)
            reason = "the display refresh rate (" + std::to_string(displayRefreshRate) + " Hz) must be 120 Hz or higher";
        else if (d.reason == 1)
            reason = "it needs V-Sync";
        if (beamReported && reason == beamReason && d.crtHz == reportedCrtRate) return ratio;
        fprintf(stderr, "[qrv crt] %s\n", CrtBeam::statusLine(d, displayRefreshRate, interpolation).c_str());
        beamReason = reason;
        reportedCrtRate = d.crtHz;
        beamReported = true;
        return ratio;
    }

    // Returns whether the beam runs, and its ratio in display refreshes per CRT refresh. Both
    // chains must be usable, since the beam chain takes the main chain's output as input.
    std::pair<bool, double> decideBeam() {
        if (!settings.enabled || !mainChain.usable() || !settings.beam || !beamChain.usable()) return {false, 0.0};
        const double ratio = computeBeamRatio();
        // Parameters are sent when the ratio changes, not per call, because this runs several
        // times a frame.
        if (ratio != beamRatio) {
            beamRatio = ratio;
            if (ratio > 0) {
                setParameter(beamChain, "HZ_RATIO", static_cast<float>(ratio));
                setParameter(beamChain, "GAIN_VS_BLUR", CrtBeam::gainVsBlur(ratio));
            }
            // Makes updateHdrMask resend the scale and GAIN_VS_BLUR, which depends on the ratio as
            // well.
            appliedBeamHdrScale = -1.0f;
        }
        return {beamRatio > 0, beamRatio};
    }


    bool runChain(LibraChain &chain, orvane::RenderCommandList *list, orvane::RenderTexture *input, uint32_t inputWidth,
                  uint32_t inputHeight, orvane::RenderTexture *output, uint32_t outputWidth, uint32_t outputHeight,
                  const libra_viewport_t &viewport, uint64_t frameCount, uint32_t totalSubframes,
                  uint32_t currentSubframe) {
        if (chain.handle == nullptr) return true;
        // The library records its own passes and binds its own layouts.
        auto *vkList = static_cast<orvane::VulkanCommandList *>(list);
        vkList->endActiveRenderPass();
        const libra_image_vk_t in{static_cast<orvane::VulkanTexture *>(input)->vk, vulkanFormat(input), inputWidth,
                                  inputHeight};
        const libra_image_vk_t out{static_cast<orvane::VulkanTexture *>(output)->vk, vulkanFormat(output), outputWidth,
                                   outputHeight};
        const frame_vk_opt_t options{5, false, 1, 0, totalSubframes, currentSubframe, 0.0f, 60.0f, 17};
        libra_error_t error = library.libra_vk_filter_chain_frame(&chain.handle, vkList->vk, frameCount, in, out,
                                                                  &viewport, nullptr, &options);
        // The library bound its own pipelines directly on the Vulkan command buffer, so the list's
        // record of what is bound no longer holds and has to be cleared.
        vkList->activeComputePipelineLayout = nullptr;
        vkList->activeGraphicsPipelineLayout = nullptr;
        vkList->activeGraphicsPipeline = nullptr;
        if (error != nullptr) {
            library.report(error, "Rendering the CRT filter");
            // Stops later frames from using this chain. For the main chain that turns the filter
            // off until a settings change rebuilds it.
            chain.failed = true;
            return false;
        }
        return true;
    }

    // render() sets shaderLibrary, so this stays false before a filter's first picture.
    bool hdrComposing() const { return HdrOutput::active() && shaderLibrary != nullptr; }

    // Returns the texture the chain should draw into and makes it writable. Callers run the chain
    // next, set outputGain, and finish with endOutput, which copies the HDR stage to the swap
    // chain if one was used.
    orvane::RenderTexture *beginOutput(orvane::RenderCommandList *list, orvane::RenderTexture *swapChainTexture,
                                       uint32_t width, uint32_t height) {
        if (hdrComposing()) {
            hdrStage.ensure(device, width, height, "CRT Filter HDR Stage", orvane::RenderFormat::R16G16B16A16_FLOAT);
            textureBarrier(list, hdrStage.texture.get(), orvane::RenderTextureLayout::COLOR_WRITE);
            list->setFramebuffer(hdrStage.framebuffer.get());
            list->clearColor(0, orvane::RenderColor{0.0f, 0.0f, 0.0f, 1.0f});
            return hdrStage.texture.get();
        }
        textureBarrier(list, swapChainTexture, orvane::RenderTextureLayout::COLOR_WRITE);
        return swapChainTexture;
    }

    void endOutput(orvane::RenderCommandList *list, orvane::RenderTexture *swapChainTexture,
                   const orvane::RenderFramebuffer *swapChainFramebuffer, uint32_t width, uint32_t height) {
        if (!hdrComposing() || hdrStage.texture == nullptr) {
            // The UI's draw hook draws on top of the chain's output.
            list->setFramebuffer(swapChainFramebuffer);
            return;
        }
        // The stage was just written and is now sampled, while the swap chain becomes the target,
        // so both change layout before the draw.
        const orvane::RenderTextureBarrier barriers[] = {
            {hdrStage.texture.get(), orvane::RenderTextureLayout::SHADER_READ},
            {swapChainTexture, orvane::RenderTextureLayout::COLOR_WRITE}};
        list->barriers(orvane::RenderBarrierStage::GRAPHICS, nullptr, 0, barriers, 2);
        list->setFramebuffer(swapChainFramebuffer);
        const orvane::RenderViewport viewport{0.0f, 0.0f, float(width), float(height), 0.0f, 1.0f};
        // The compose pass covers the whole output, because the chain has already placed the
        // picture inside the stage texture.
        list->setViewports(&viewport, 1);
        const orvane::RenderRect scissor{0, 0, int32_t(width), int32_t(height)};
        list->setScissors(&scissor, 1);
        if (hdrComposeSet == nullptr)
            hdrComposeSet = std::make_unique<VideoInterfaceDescriptorSet>(
                shaderLibrary->samplerLibrary.linear.borderBorder.get(), device);
        hdrComposeSet->get()->setTexture(hdrComposeSet->gInput, hdrStage.texture.get(),
                                         orvane::RenderTextureLayout::SHADER_READ);
        VideoInterfaceCB constants{};
        // outputGain must be set before endOutput is called. It restores the light lost to the
        // mask and, with the beam on, the factor divided out through INPUT_SCALE.
        constants.hdrScale = HdrOutput::sdrScale() * outputGain;
        const ShaderLibrary::Entry &compose = shaderLibrary->videoInterfaceHDRCompose;
        list->setPipeline(compose.pipeline.get());
        list->setGraphicsPipelineLayout(compose.pipelineLayout.get());
        list->setGraphicsDescriptorSet(hdrComposeSet->get(), 0);
        list->setGraphicsPushConstants(0, &constants, 0, 0);
        list->setVertexBuffers(0, nullptr, 0, nullptr);
        // No vertex buffer is bound, so the vertex shader has to produce the three corners by
        // itself.
        list->drawInstanced(3, 1, 0, 0);
    }

    // Shows one display refresh of the beam from the stored main chain output; it needs no new
    // video frame.
    bool presentBeamSubframe(orvane::RenderCommandList *list, orvane::RenderTexture *swapChainTexture,
                             const orvane::RenderFramebuffer *swapChainFramebuffer, uint32_t width, uint32_t height) {
        // Has to come before current is read below, since it may switch to the newer frame at the
        // start of a CRT refresh.
        beamInputs.refresh(CrtBeam::crtRefreshIndex(refreshCounter, beamRatio));
        orvane::RenderTexture *out = beginOutput(list, swapChainTexture, width, height);
        outputGain = maskGain * beamHdrScale;
        CrtTarget &input = beamTargets[beamInputs.current];
        const libra_viewport_t viewport{0.0f, 0.0f, width, height};
        const bool ok = runChain(beamChain, list, input.texture.get(), input.width, input.height, out, width, height,
                                 viewport, refreshCounter, static_cast<uint32_t>(std::lround(beamRatio)), 1);
        // Advances even if the chain failed, so the count keeps pace with the display.
        refreshCounter++;
        endOutput(list, swapChainTexture, swapChainFramebuffer, width, height);
        return ok;
    }

    bool hasBeamFrame(uint32_t width, uint32_t height) {
        const CrtTarget &input = beamTargets[beamInputs.current];
        // The stored frame must match the output size exactly. After a resize this is false until
        // render() has recreated the textures and filled one.
        return decideBeam().first && beamInputs.ready && input.texture != nullptr && input.width == width &&
               input.height == height;
    }

    // Returns false before recording any command if the filter is off or an input is missing. True
    // means the output was handled, even if the chain reported an error along the way.
    bool render(VIRenderer &viRenderer, const CrtFilter::RenderParams &params) {
        refreshSettings();
        if (!settings.enabled || !mainChain.usable() || params.viParams == nullptr) return false;
        // A copy, because the target size, width scale and command list are replaced below and the
        // caller's values must stay intact.
        VIRenderer::RenderParams vi = *params.viParams;
        if (vi.texture == nullptr || vi.vi == nullptr || vi.swapChain == nullptr) return false;

        float2 tvSize, scaledTVSize;
        VIRenderer::getTVSize(*vi.vi, vi.resolutionScale, vi.downsample, vi.removeBlackBorders, tvSize, scaledTVSize);
        const uint32_t h = static_cast<uint32_t>(std::max(1.0f, tvSize.y));
        const uint32_t scale = settings.sourceWidthScale > 0 ? static_cast<uint32_t>(settings.sourceWidthScale) : 1;
        // Width that gives the source the shape of the displayed picture at its own line count.
        // For a 1280 by 960 picture with 240 lines this is 1280 / 960 * 240 = 320, and a width
        // scale of 4 makes the source 1280 by 240.
        const long aspectWidth =
            std::lroundf(scaledTVSize.x / std::max(1.0f, scaledTVSize.y) * std::max(1.0f, tvSize.y));
        const uint32_t w = scale * static_cast<uint32_t>(std::max(0L, aspectWidth));
        if (w == 0 || h == 0) return false;

        orvane::RenderCommandList *list = params.commandList;
        source.ensure(device, w, h, "CRT Filter Source", orvane::RenderFormat::B8G8R8A8_UNORM);
        shaderLibrary = vi.shaderLibrary;
        // Runs after shaderLibrary is set and before the chains draw, so that mask and scale
        // changes reach this frame.
        updateHdrMask();

        textureBarrier(list, source.texture.get(), orvane::RenderTextureLayout::COLOR_WRITE);
        list->setFramebuffer(source.framebuffer.get());
        list->clearColor(0, orvane::RenderColor{0.0f, 0.0f, 0.0f, 1.0f});
        vi.commandList = list;
        vi.outputWidth = w;
        vi.outputHeight = h;
        // A wider source holds the same picture with more samples per line,
        // not a narrower picture.
        vi.outputWidthScale = scale;
        viRenderer.render(vi);
        textureBarrier(list, source.texture.get(), orvane::RenderTextureLayout::SHADER_READ);

        const uint32_t W = vi.swapChain->getWidth(), H = vi.swapChain->getHeight();
        const orvane::RenderViewport r = VIRenderer::getTVRect({float(W), float(H)}, scaledTVSize);
        // Position and size are rounded to whole pixels, and the size is kept at 1 or more.
        const libra_viewport_t viewport{std::round(r.x), std::round(r.y),
                                        static_cast<uint32_t>(std::max(1L, std::lroundf(r.width))),
                                        static_cast<uint32_t>(std::max(1L, std::lroundf(r.height)))};
        chainFrameCount++;

        if (!decideBeam().first) {
            // Drops stored frames, so that the beam does not start with an old picture when it is
            // switched on later.
            beamInputs.clear();
            orvane::RenderTexture *out = beginOutput(list, params.image, W, H);
            outputGain = maskGain;
            runChain(mainChain, list, source.texture.get(), w, h, out, W, H, viewport, chainFrameCount, 1, 1);
            endOutput(list, params.image, params.framebuffer, W, H);
            return true;
        }

        const orvane::RenderFormat inputFormat =
            HdrOutput::active() ? orvane::RenderFormat::R16G16B16A16_FLOAT : orvane::RenderFormat::B8G8R8A8_UNORM;
        bool recreated = beamTargets[0].ensure(device, W, H, "CRT Filter Beam Input", inputFormat);
        // ensure() stands first so that it runs even when the first target was recreated; the
        // other order would skip it.
        recreated = beamTargets[1].ensure(device, W, H, "CRT Filter Beam Input", inputFormat) || recreated;
        if (recreated) beamInputs.clear();
        const uint32_t i = beamInputs.writeTarget();
        CrtTarget &input = beamTargets[i];
        textureBarrier(list, input.texture.get(), orvane::RenderTextureLayout::COLOR_WRITE);
        list->setFramebuffer(input.framebuffer.get());
        list->clearColor(0, orvane::RenderColor{0.0f, 0.0f, 0.0f, 1.0f});
        const bool ok =
            runChain(mainChain, list, source.texture.get(), w, h, input.texture.get(), W, H, viewport, chainFrameCount, 1, 1);
        textureBarrier(list, input.texture.get(), orvane::RenderTextureLayout::SHADER_READ);
        // A failed pass is not registered, so the previous good frame stays on show.
        if (ok) beamInputs.written(i);
        presentBeamSubframe(list, params.image, params.framebuffer, W, H);
        return true;
    }

    void updateHdrMask() {
        const bool beamOn = settings.beam && beamRatio > 0;
        // Reported even while HDR is off, so that HdrOutput knows the mask and beam state before
        // it becomes active.
        if (presetMaskStrength >= 0) HdrOutput::setCrtState({true, presetMaskStrength, beamOn});
        if (!HdrOutput::active() || presetMaskStrength < 0) {
            maskGain = 1.0f;
            return;
        }
        const float paperWhite = HdrOutput::paperWhiteNits();
        const float peak = HdrOutput::peakNits();
        const QrvLogic::HdrMaskResult r = QrvLogic::hdrMask(paperWhite, peak, presetMaskStrength, beamOn);
        float mask = r.maskStrength;
        const float forced = hdrMaskOverride();
        if (forced >= 0) {
            mask = std::min(1.0f, forced);
            // Keeps average brightness by treating a mask of strength m as passing 1 - 2m/3 of the
            // light. Going from 0.3 to 0.6 gives 0.8 / 0.6, a gain of about 1.33.
            maskGain = (1.0f - presetMaskStrength * 2.0f / 3.0f) / (1.0f - mask * 2.0f / 3.0f);
            const float p = peak > 0 ? peak : 1000.0f;
            // Uses the headroom the mask gain leaves. A peak of 1000 over a paper white of 200 is
            // 5, and divided by a gain of 1.33 it gives 3.75, inside the limits of 1 and 4.
            beamHdrScale = beamOn ? std::clamp(std::max(1.0f, p / paperWhite) / maskGain, 1.0f, 4.0f) : 1.0f;
        } else {
            maskGain = r.gain;
            beamHdrScale = r.beamHeadroom;
        }
        // The small threshold keeps tiny changes from sending parameters and printing a line on
        // each frame.
        if (beamOn && beamChain.usable() && std::fabs(beamHdrScale - appliedBeamHdrScale) > 0.005f) {
            // The beam chain's input is divided by the scale and the compose pass multiplies it
            // back. At a scale of 2 the input is halved and outputGain doubled.
            setParameter(beamChain, "INPUT_SCALE", 1.0f / beamHdrScale);
            setParameter(beamChain, "GAIN_VS_BLUR", beamHdrScale > 1.05f ? 1.0f : CrtBeam::gainVsBlur(beamRatio));
            appliedBeamHdrScale = beamHdrScale;
            fprintf(stderr, "[qrv hdr] Beam simulator HDR scale %.2f.\n", beamHdrScale);
        }
        if (std::fabs(mask - appliedMaskStrength) > 0.005f) {
            setParameter(mainChain, "maskstr", mask);
            appliedMaskStrength = mask;
            fprintf(stderr, "[qrv hdr] CRT mask strength %.2f (preset %.2f), gain %.2f: peak %.0f / paper white %.0f nits.\n",
                    mask, presetMaskStrength, maskGain, peak, paperWhite);
        }
    }
};

void CrtFilter::setUserSettings(const Settings &settings) {
    std::lock_guard lock(crtSettingsMutex);
    crtSettings = settings;
    // Changes on every call, even for equal settings, and this is what makes filters reload them.
    crtSettingsVersion++;
}

CrtFilter::Settings CrtFilter::userSettings() {
    std::lock_guard lock(crtSettingsMutex);
    return crtSettings;
}

uint64_t CrtFilter::userSettingsVersion() {
    std::lock_guard lock(crtSettingsMutex);
    return crtSettingsVersion;
}

// Opens the library in a temporary object, so the answer does not affect a filter's own single
// load attempt. On failure the reason is left to open() to put in why.
bool CrtFilter::libraryAvailable(std::string &why) {
    std::string file;
    {
        std::lock_guard lock(libraryFileMutex);
        file = libraryFile;
    }
    CrtLibrary probe;
    return probe.open(file.c_str(), why);
}

// Affects filters that have not tried to load the library yet; the others keep their result.
void CrtFilter::setLibraryFileForTesting(const std::string &fileName) {
    std::lock_guard lock(libraryFileMutex);
    libraryFile = fileName;
}

CrtFilter::CrtFilter(orvane::RenderInterface *, orvane::RenderDevice *d, orvane::RenderShaderFormat format)
    : impl(std::make_unique<Impl>()) {
    impl->device = d;
    impl->chainBackend = format == orvane::RenderShaderFormat::SPIRV ? 2 : 0;
}

// Defined here because unique_ptr needs the complete Impl type to destroy it.
CrtFilter::~CrtFilter() = default;

// Stores the values only; the next decideBeam call acts on them.
void CrtFilter::setDisplayConditions(uint32_t rate, bool v, bool interp, uint32_t interpRate) {
    impl->displayRefreshRate = rate;
    impl->vsync = v;
    impl->interpolation = interp;
    impl->targetRate = interpRate;
}

// May build chains through refreshSettings, so the first call after a settings change can be slow.
bool CrtFilter::active() {
    impl->refreshSettings();
    return impl->settings.enabled && impl->mainChain.usable();
}

const CrtFilter::Settings &CrtFilter::appliedSettings() const { return impl->settings; }

void CrtFilter::updateHdrMask() { impl->updateHdrMask(); }

bool CrtFilter::render(VIRenderer &viRenderer, const RenderParams &params) {
    return impl->render(viRenderer, params);
}

// For display refreshes without a new video frame. If no matching frame is stored it returns false
// with nothing recorded, and the caller has to show something else.
bool CrtFilter::renderBeamSubframe(orvane::RenderCommandList *list, orvane::RenderTexture *image,
                                   const orvane::RenderFramebuffer *framebuffer, uint32_t width, uint32_t height) {
    impl->refreshSettings();
    if (!impl->hasBeamFrame(width, height)) return false;
    return impl->presentBeamSubframe(list, image, framebuffer, width, height);
}

bool CrtFilter::beamActive() const {
    impl->refreshSettings();
    return impl->decideBeam().first;
}

bool CrtFilter::hasBeamFrame(uint32_t width, uint32_t height) const {
    impl->refreshSettings();
    return impl->hasBeamFrame(width, height);
}

// Keeps the beam's phase right when display refreshes passed without a subframe being drawn.
void CrtFilter::skipBeamRefreshes(uint32_t count) { impl->refreshCounter += count; }

namespace CrtBeam {

// Rises by 0.1 per unit of ratio between fixed limits: 2 gives 0.5, 3 gives 0.6, and 4 or more
// gives 0.7.
float gainVsBlur(double ratio) { return static_cast<float>(std::clamp((ratio - 2.0) * 0.1 + 0.5, 0.5, 0.7)); }

uint64_t crtRefreshIndex(uint64_t refreshCounter, double ratio) {
    if (ratio <= 0) return 0;
    double divisor = ratio;
    // An even whole ratio gets a slightly larger divisor, so the boundaries drift slowly against
    // the display. With a ratio of 2, counter 2 gives 2 / 2.001 and still index 0, and counter 3
    // gives index 1.
    if (ratio == std::floor(ratio) && std::fmod(ratio, 2.0) == 0.0) divisor += 0.001;
    return static_cast<uint64_t>(std::floor(static_cast<double>(refreshCounter) / divisor));
}

std::string statusLine(const QrvLogic::BeamDecision &d, uint32_t displayHz, bool interpolating) {
    char line[256];
    if (d.reason == 2)
        snprintf(line, sizeof line, "Beam simulator inactive: the display refresh rate (%u Hz) must be 120 Hz or higher.",
                 displayHz);
    else if (d.reason == 1)
        snprintf(line, sizeof line, "Beam simulator inactive: it needs V-Sync.");
    else
        snprintf(line, sizeof line, "Beam simulator active: %u Hz display, %.3f refreshes per %.0f Hz CRT refresh%s.",
                 displayHz, d.refreshesPerCrt, d.crtHz, interpolating ? " (frame interpolation)" : "");
    return line;
}

// The first frame is shown at once. Later ones wait as pending until refresh() meets a new CRT
// refresh, and a newer frame replaces one still waiting.
void Inputs::written(uint32_t input) {
    if (ready) {
        pending = input;
        pendingValid = true;
    } else {
        current = input;
        ready = true;
    }
}

void Inputs::refresh(uint64_t index) {
    // Switches just when the index changes, so the picture stays the same through one CRT refresh.
    // With indices 7, 7, 8, a frame that arrives after the first 7 appears at 8.
    if (pendingValid && index != lastRefresh) {
        current = pending;
        pendingValid = false;
    }
    lastRefresh = index;
}

} // namespace CrtBeam

} // namespace Lumir
