/*
 * Sets up Vulkan behind a Direct3D-style device interface and creates the textures, views,
 * buffers, states, shaders and input layouts that a program asks for. Device::create fills one
 * shared Core in a fixed order: the instance, then the physical device, then the logical device
 * with its queue, since each step reads handles or properties the step before stored there. The
 * create methods check a description against the limits and features recorded in Core, build the
 * object and write the out pointer only on success. Work on Core's arena, upload commands and
 * mapped buffers runs under core.mutex. Many resources are handed the shared Core too, so it can
 * outlive the Device.
 */
#include "platform/gpu/Device.h"

#include "platform/gpu/Compiler.h"
#include "platform/gpu/Context.h"
#include "platform/gpu/Internal.h"
#include "platform/gpu/Spirv.h"

#include "platform/report/Report.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace Platform::Gpu {

namespace {

// Log tag shared by Device::create and the helpers that run on its behalf, so their messages
// appear under one place.
constexpr const char* Place = "Platform::Gpu::Device::create";

// Takes its argument by value and edits that copy, so the caller's string stays as it was. Used on
// both sides of the device name comparison to make it ignore case.
std::string lower(std::string text)
{
    // The cast to unsigned char matters: std::tolower is undefined for negative values, which a
    // signed char yields for bytes above 127.
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Called by the Vulkan loader or layers once createInstance has registered it. It passes warnings
// and errors on to the log.
VKAPI_ATTR VkBool32 VKAPI_CALL onValidation(VkDebugUtilsMessageSeverityFlagBitsEXT severity,
                                            VkDebugUtilsMessageTypeFlagsEXT, const VkDebugUtilsMessengerCallbackDataEXT* data,
                                            void*)
{
    // The severity bits grow with importance, so >= lets warnings and errors through and drops
    // info and verbose messages. The text goes through "%s" because a message may itself contain
    // percent signs.
    if (severity >= VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT)
        Platform::Report::log(Platform::Report::Level::Warn, "Platform::Gpu::validation",
            "%s", data->pMessage ? data->pMessage : "");
    // VK_FALSE lets the Vulkan call that raised the message carry on; VK_TRUE would make it abort.
    return VK_FALSE;
}

// Asks the driver twice, first for the count and then for the entries, and compares names exactly.
// If the driver reports nothing the list is empty and the answer is false.
bool hasExtension(VkPhysicalDevice physical, const char* name)
{
    uint32_t count = 0;
    vkEnumerateDeviceExtensionProperties(physical, nullptr, &count, nullptr);
    std::vector<VkExtensionProperties> extensions(count);
    vkEnumerateDeviceExtensionProperties(physical, nullptr, &count, extensions.data());
    for (const auto& e : extensions)
        if (std::strcmp(e.extensionName, name) == 0)
            return true;
    return false;
}

// Ranks device kinds for choosePhysicalDevice, higher being better. Types outside the four named
// here score 0 but can still be chosen, as the search starts from -1.
int typeScore(VkPhysicalDeviceType type)
{
    switch (type) {
    case VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU: return 4;
    case VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU: return 3;
    case VK_PHYSICAL_DEVICE_TYPE_VIRTUAL_GPU: return 2;
    case VK_PHYSICAL_DEVICE_TYPE_CPU: return 1;
    default: return 0;
    }
}

// Creates the instance, with the validation layer and its messenger when asked. Validation is best
// effort: a missing layer or messenger function does not make this fail, only vkCreateInstance
// does.
Result createInstance(Core& core, bool validation)
{
    VkApplicationInfo app{VK_STRUCTURE_TYPE_APPLICATION_INFO};
    app.pApplicationName = "plomer2";
    app.applicationVersion = VK_MAKE_VERSION(2, 0, 0);
    app.pEngineName = "plomer2";
    app.apiVersion = VK_API_VERSION_1_3;

    std::vector<const char*> layers;
    std::vector<const char*> extensions;
    // The layer is requested only if it is in the installed list, because vkCreateInstance fails
    // when given an unknown layer name.
    if (validation) {
        uint32_t count = 0;
        vkEnumerateInstanceLayerProperties(&count, nullptr);
        std::vector<VkLayerProperties> available(count);
        vkEnumerateInstanceLayerProperties(&count, available.data());
        for (const auto& layer : available)
            if (std::strcmp(layer.layerName, "VK_LAYER_KHRONOS_validation") == 0)
                layers.push_back("VK_LAYER_KHRONOS_validation");
        // The debug utils extension is added only together with the layer, so a non-empty layers
        // list later also means that the extension is enabled.
        if (layers.empty())
            Platform::Report::log(Platform::Report::Level::Warn, Place, "the Vulkan validation layer is not installed.");
        else
            extensions.push_back(VK_EXT_DEBUG_UTILS_EXTENSION_NAME);
    }
    VkInstanceCreateInfo info{VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO};
    info.pApplicationInfo = &app;
    info.enabledLayerCount = uint32_t(layers.size());
    info.ppEnabledLayerNames = layers.data();
    info.enabledExtensionCount = uint32_t(extensions.size());
    info.ppEnabledExtensionNames = extensions.data();
    VkResult result = vkCreateInstance(&info, nullptr, &core.instance);
    if (result != VK_SUCCESS)
        return result;
    // The messenger function belongs to an extension, so its address has to be looked up, and that
    // needs the instance created just above.
    if (!layers.empty()) {
        auto create = reinterpret_cast<PFN_vkCreateDebugUtilsMessengerEXT>(
            vkGetInstanceProcAddr(core.instance, "vkCreateDebugUtilsMessengerEXT"));
        if (create) {
            VkDebugUtilsMessengerCreateInfoEXT messenger{VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CREATE_INFO_EXT};
            messenger.messageSeverity =
                VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT;
            messenger.messageType = VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT |
                                    VK_DEBUG_UTILS_MESSAGE_TYPE_GENERAL_BIT_EXT;
            messenger.pfnUserCallback = onValidation;
            create(core.instance, &messenger, nullptr, &core.messenger);
        }
    }
    return Ok;
}

// Scans the physical devices, drops those that cannot run this backend or do not fit the
// preference, and keeps the highest score in core. Returns NoDevice when none is left, so a
// preference that matches nothing is an error and not a fallback to another device.
Result choosePhysicalDevice(Core& core, const std::string& preferred)
{
    uint32_t count = 0;
    VkResult result = vkEnumeratePhysicalDevices(core.instance, &count, nullptr);
    if (result != VK_SUCCESS)
        return result;
    std::vector<VkPhysicalDevice> devices(count);
    vkEnumeratePhysicalDevices(core.instance, &count, devices.data());

    std::string wanted = lower(preferred);
    // These four words ask for a CPU device by type rather than by name. Any other non-empty text
    // is treated as part of a device name.
    bool software = wanted == "software" || wanted == "lavapipe" || wanted == "llvmpipe" || wanted == "cpu";
    // Starts below the lowest possible score of 0, so the first acceptable device is always taken.
    long bestScore = -1;
    for (VkPhysicalDevice physical : devices) {
        VkPhysicalDeviceProperties properties;
        vkGetPhysicalDeviceProperties(physical, &properties);
        // Both are hard requirements: createLogicalDevice chains the Vulkan 1.3 feature structure
        // and enables push descriptors without a further test.
        if (properties.apiVersion < VK_API_VERSION_1_3 || !hasExtension(physical, VK_KHR_PUSH_DESCRIPTOR_EXTENSION_NAME))
            continue;
        uint32_t familyCount = 0;
        vkGetPhysicalDeviceQueueFamilyProperties(physical, &familyCount, nullptr);
        std::vector<VkQueueFamilyProperties> families(familyCount);
        vkGetPhysicalDeviceQueueFamilyProperties(physical, &familyCount, families.data());
        // Signed, with -1 meaning that no family was found, because 0 is a valid family index.
        long family = -1;
        for (uint32_t i = 0; i < familyCount; ++i) {
            // Both bits must be present in the same family, since the device is created with one
            // queue that takes drawing and compute work alike. The first such family wins.
            if ((families[i].queueFlags & (VK_QUEUE_GRAPHICS_BIT | VK_QUEUE_COMPUTE_BIT)) ==
                (VK_QUEUE_GRAPHICS_BIT | VK_QUEUE_COMPUTE_BIT)) {
                family = i;
                break;
            }
        }
        if (family < 0)
            continue;
        bool isCpu = properties.deviceType == VK_PHYSICAL_DEVICE_TYPE_CPU;
        if (software && !isCpu)
            continue;
        // Substring match with both sides in lower case, so part of a name is enough. An empty
        // preference accepts every remaining device, CPU ones included.
        if (!software && !wanted.empty() && lower(properties.deviceName).find(wanted) == std::string::npos)
            continue;
        VkPhysicalDeviceMemoryProperties memory;
        vkGetPhysicalDeviceMemoryProperties(physical, &memory);
        VkDeviceSize largest = 0;
        for (uint32_t i = 0; i < memory.memoryHeapCount; ++i)
            largest = std::max(largest, memory.memoryHeaps[i].size);
        // The type outweighs memory, and the largest heap in MiB breaks ties. A discrete GPU with
        // 8 GiB scores 4 * 1000000 + 8192 = 4008192, an integrated one with 16 GiB 3 * 1000000 +
        // 16384 = 3016384. This order holds while heaps stay under 1000000 MiB.
        long score = typeScore(properties.deviceType) * 1000000L + long(largest >> 20);
        // Strictly greater, so of two devices with equal scores the one listed first is kept. The
        // family, properties and memory are stored together with the handle so that they describe
        // the same device.
        if (score > bestScore) {
            bestScore = score;
            core.physical = physical;
            core.queueFamily = uint32_t(family);
            core.properties = properties;
            core.memory = memory;
        }
    }
    if (!core.physical)
        return NoDevice;
    core.name = core.properties.deviceName;
    // Taken from the chosen device and not from the preference, so it is also true when a CPU
    // device won simply because nothing better was there.
    core.software = core.properties.deviceType == VK_PHYSICAL_DEVICE_TYPE_CPU;
    VkPhysicalDeviceSubgroupProperties subgroups{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_SUBGROUP_PROPERTIES};
    VkPhysicalDeviceProperties2 properties2{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PROPERTIES_2};
    properties2.pNext = &subgroups;
    vkGetPhysicalDeviceProperties2(core.physical, &properties2);
    constexpr VkSubgroupFeatureFlags Counting = VK_SUBGROUP_FEATURE_BASIC_BIT | VK_SUBGROUP_FEATURE_ARITHMETIC_BIT;
    // Both operations are needed, so the masked value must equal the whole mask; a non-zero test
    // would accept a device with only one of them. Otherwise subgroupRoundStages keeps the value
    // it had.
    if ((subgroups.supportedOperations & Counting) == Counting)
        core.subgroupRoundStages =
            subgroups.supportedStages & (VK_SHADER_STAGE_FRAGMENT_BIT | VK_SHADER_STAGE_COMPUTE_BIT);
    return Ok;
}

// Queries what the chosen device supports, enables the parts used here, and then creates the
// device, its queue, the pipeline cache and the default sampler. Needs core.physical,
// core.queueFamily and core.properties from choosePhysicalDevice.
Result createLogicalDevice(Core& core)
{
    VkPhysicalDeviceFeatures supported;
    vkGetPhysicalDeviceFeatures(core.physical, &supported);
    VkPhysicalDeviceVulkan13Features supported13{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES};
    VkPhysicalDeviceRobustness2FeaturesEXT supportedRobust{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_ROBUSTNESS_2_FEATURES_EXT};
    VkPhysicalDeviceFragmentShaderInterlockFeaturesEXT supportedInterlock{
        VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FRAGMENT_SHADER_INTERLOCK_FEATURES_EXT};
    bool robust = hasExtension(core.physical, VK_EXT_ROBUSTNESS_2_EXTENSION_NAME);
    bool interlock = hasExtension(core.physical, VK_EXT_FRAGMENT_SHADER_INTERLOCK_EXTENSION_NAME);
    VkPhysicalDeviceFeatures2 query{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2};
    query.pNext = &supported13;
    // An extension's feature structure joins the query chain only if the device has that
    // extension. Each one is put at the front: it takes over the old pNext, then query points to
    // it, so the 1.3 structure stays at the tail.
    if (robust) {
        supportedRobust.pNext = query.pNext;
        query.pNext = &supportedRobust;
    }
    if (interlock) {
        supportedInterlock.pNext = query.pNext;
        query.pNext = &supportedInterlock;
    }
    vkGetPhysicalDeviceFeatures2(core.physical, &query);
    // These two are not optional: createTexture2D, for one, records vkCmdPipelineBarrier2, which
    // needs synchronization2.
    if (!supported13.dynamicRendering || !supported13.synchronization2)
        return VK_ERROR_FEATURE_NOT_PRESENT;

    VkPhysicalDeviceFeatures2 features{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2};
    // Optional features are copied from the supported set one by one. Requesting one the device
    // lacks would make vkCreateDevice fail, while copying a false value just leaves it off.
    features.features.dualSrcBlend = supported.dualSrcBlend;
    features.features.fillModeNonSolid = supported.fillModeNonSolid;
    features.features.fragmentStoresAndAtomics = supported.fragmentStoresAndAtomics;
    features.features.shaderStorageImageExtendedFormats = supported.shaderStorageImageExtendedFormats;
    features.features.shaderStorageImageWriteWithoutFormat = supported.shaderStorageImageWriteWithoutFormat;
    features.features.shaderStorageImageReadWithoutFormat = supported.shaderStorageImageReadWithoutFormat;
    features.features.independentBlend = supported.independentBlend;
    features.features.robustBufferAccess = supported.robustBufferAccess;
    VkPhysicalDeviceVulkan13Features enabled13{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES};
    enabled13.dynamicRendering = VK_TRUE;
    enabled13.synchronization2 = VK_TRUE;
    enabled13.maintenance4 = supported13.maintenance4; // compiled shaders may size groups by id
    features.pNext = &enabled13;
    // Out-of-range reads return 0, as Direct3D's do.
    VkPhysicalDeviceRobustness2FeaturesEXT enabledRobust{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_ROBUSTNESS_2_FEATURES_EXT};
    std::vector<const char*> extensions{VK_KHR_PUSH_DESCRIPTOR_EXTENSION_NAME};
    if (robust) {
        enabledRobust.robustImageAccess2 = supportedRobust.robustImageAccess2;
        // Vulkan allows robustBufferAccess2 only when robustBufferAccess is enabled too, hence the
        // second condition.
        enabledRobust.robustBufferAccess2 = supportedRobust.robustBufferAccess2 && supported.robustBufferAccess;
        enabledRobust.nullDescriptor = supportedRobust.nullDescriptor;
        // Extends the chain to features, enabled13, enabledRobust. All of these are locals, which
        // is enough because vkCreateDevice reads them before this function returns.
        enabled13.pNext = &enabledRobust;
        extensions.push_back(VK_EXT_ROBUSTNESS_2_EXTENSION_NAME);
        core.nullDescriptor = supportedRobust.nullDescriptor;
    }
    // From here on core.features is filled, the record that Device::features hands out and that
    // createRasterizerState checks.
    core.features.dualSourceBlend = supported.dualSrcBlend;
    core.features.wireframe = supported.fillModeNonSolid;
    core.features.rasterizerOrderedViews = interlock && supportedInterlock.fragmentShaderPixelInterlock;
    for (int axis = 0; axis < 3; ++axis)
        core.features.maxComputeGroupCount[axis] = core.properties.limits.maxComputeWorkGroupCount[axis];
    // The device's own limit may be lower than the fixed maximum, so the smaller of the two is
    // reported.
    core.features.maxConstantBufferBytes =
        std::min(core.properties.limits.maxUniformBufferRange, MaxConstantBufferBytes);

    float priority = 1.0f;
    VkDeviceQueueCreateInfo queue{VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO};
    queue.queueFamilyIndex = core.queueFamily;
    queue.queueCount = 1;
    queue.pQueuePriorities = &priority;
    VkDeviceCreateInfo info{VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO};
    info.pNext = &features;
    info.queueCreateInfoCount = 1;
    info.pQueueCreateInfos = &queue;
    info.enabledExtensionCount = uint32_t(extensions.size());
    info.ppEnabledExtensionNames = extensions.data();
    VkResult result = vkCreateDevice(core.physical, &info, nullptr, &core.device);
    if (result != VK_SUCCESS)
        return result;
    vkGetDeviceQueue(core.device, core.queueFamily, 0, &core.queue);
    // An extension command, fetched for this device by name. Without it bindings could not be
    // pushed, so a null address counts as failure even though the device itself was created.
    core.pushDescriptorSet =
        reinterpret_cast<PFN_vkCmdPushDescriptorSetKHR>(vkGetDeviceProcAddr(core.device, "vkCmdPushDescriptorSetKHR"));
    if (!core.pushDescriptorSet)
        return VK_ERROR_EXTENSION_NOT_PRESENT;

    // No initial data is given, so the cache starts empty.
    VkPipelineCacheCreateInfo cacheInfo{VK_STRUCTURE_TYPE_PIPELINE_CACHE_CREATE_INFO};
    vkCreatePipelineCache(core.device, &cacheInfo, nullptr, &core.pipelineCache);

    // Direct3D's default sampler, for slots the program leaves empty.
    VkSamplerCreateInfo sampler{VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO};
    sampler.magFilter = sampler.minFilter = VK_FILTER_LINEAR;
    sampler.mipmapMode = VK_SAMPLER_MIPMAP_MODE_LINEAR;
    sampler.addressModeU = sampler.addressModeV = sampler.addressModeW = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    // VK_LOD_CLAMP_NONE leaves the upper mip level open; the zero left by the initialiser would
    // hold sampling at the base level.
    sampler.maxLod = VK_LOD_CLAMP_NONE;
    result = vkCreateSampler(core.device, &sampler, nullptr, &core.defaultSampler);
    if (result != VK_SUCCESS)
        return result;
    // Comes last because the device and queue must exist by then. Its result becomes the result of
    // the whole step.
    return core.beginFrame();
}

} // namespace

// Merges the options with the environment, runs the three setup steps and wraps the Core in a
// Device. On an early return the local shared pointer is the Core's only owner, so the half-built
// Core is released with it.
Result Device::create(const DeviceOptions& options, std::shared_ptr<Device>* out)
{
    DeviceOptions chosen = options;
    // Environment variables win over the caller's options. A variable that is set but empty counts
    // as not set.
    if (const char* env = std::getenv("PLOMER2_GPU_DEVICE"); env && *env)
        chosen.preferred = env;
    // Any non-empty value except exactly "0" turns validation on, and "0" turns it off even if the
    // options asked for it.
    if (const char* env = std::getenv("PLOMER2_GPU_VALIDATION"); env && *env)
        chosen.validation = std::strcmp(env, "0") != 0;
    // Given in MiB and shifted to bytes: "512" becomes 512 << 20 = 536870912. Text without a
    // leading number parses as 0, which below means no limit of its own.
    if (const char* env = std::getenv("PLOMER2_GPU_MEMORY_LIMIT_MB"); env && *env)
        chosen.memoryLimit = std::strtoull(env, nullptr, 10) << 20;

    auto core = std::make_shared<Core>();
    Result result = createInstance(*core, chosen.validation);
    if (failed(result))
        return result;
    result = choosePhysicalDevice(*core, chosen.preferred);
    if (failed(result))
        return result;
    result = createLogicalDevice(*core);
    if (failed(result))
        return result;
    VkDeviceSize largest = 0;
    for (uint32_t i = 0; i < core->memory.memoryHeapCount; ++i)
        largest = std::max(largest, core->memory.memoryHeaps[i].size);
    // Zero selects the size of the largest heap, and a larger request is cut down to that size.
    // With an 8 GiB heap, a limit of 2 GiB stays 2 GiB and one of 16 GiB becomes 8 GiB.
    core->memoryLimit = chosen.memoryLimit ? std::min<uint64_t>(chosen.memoryLimit, largest) : largest;
    Platform::Report::log(Platform::Report::Level::Info, Place, "Vulkan device: %s (API %u.%u.%u)", core->name.c_str(),
                      VK_API_VERSION_MAJOR(core->properties.apiVersion),
                      VK_API_VERSION_MINOR(core->properties.apiVersion),
                      VK_API_VERSION_PATCH(core->properties.apiVersion));

    std::shared_ptr<Device> device(new Device());
    device->core_ = core;
    device->context_ = std::make_unique<Context>(core);
    setTrialDevice(device);
    *out = device;
    return Ok;
}

// Drops the context first, then waits under the mutex through waitForEnd. Core is not necessarily
// destroyed here, since textures, views, samplers and shaders may still share it. The test covers
// a Device whose core_ was never set.
Device::~Device()
{
    context_.reset();
    if (core_) {
        std::lock_guard lock(core_->mutex);
        core_->waitForEnd();
    }
}

const std::string& Device::name() const { return core_->name; }
bool Device::software() const { return core_->software; }
const DeviceFeatures& Device::features() const { return core_->features; }
// Read with an atomic load, so callers need not hold the mutex; the value may already have changed
// when they use it.
uint64_t Device::memoryInUse() const { return core_->memoryInUse.load(); }

// Turns Core's sentinel NoLoopRoundLimit into an empty optional, so callers never see the special
// number.
std::optional<uint32_t> Device::loopRoundLimit() const
{
    const uint32_t limit = core_->loopRoundLimit();
    if (limit == Spirv::NoLoopRoundLimit)
        return std::nullopt;
    return limit;
}

// The reverse mapping: an empty optional is stored as NoLoopRoundLimit. The flag and the value are
// set under one lock so that they change together, and the flag marks the limit as known even when
// there is none.
void Device::assumeLoopRoundLimit(std::optional<uint32_t> limit)
{
    std::lock_guard lock(core_->mutex);
    core_->loopRoundLimitKnown = true;
    core_->measuredLoopRoundLimit = limit.value_or(Spirv::NoLoopRoundLimit);
}

double Device::loopWeightPerSecond() const
{
    return core_->loopWeightPerSecond();
}

// Applies the same test as createTexture2D does for textures that are not staging: the format must
// be known and its Vulkan counterpart must be sampleable with optimal tiling. Staging textures are
// not held to the second part.
bool Device::supportsTexture2D(uint32_t dxgiFormat) const
{
    const FormatInfo* info = formatInfo(dxgiFormat);
    if (!info)
        return false;
    VkFormatProperties properties;
    vkGetPhysicalDeviceFormatProperties(core_->physical, info->vk, &properties);
    return properties.optimalTilingFeatures & VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT;
}

// Takes one of two paths. A staging texture becomes a mapped buffer with padded rows; any other
// usage becomes a device-local image with one mip level, whose layout change and first copy are
// recorded into the upload commands rather than run at once.
Result Device::createTexture2D(const Texture2DDesc& desc, const SubresourceData* initialData,
                               std::shared_ptr<Texture>* out)
{
    const FormatInfo* info = formatInfo(desc.format);
    if (!info)
        return UnsupportedFormat;
    uint32_t limit = core_->properties.limits.maxImageDimension2D;
    if (desc.width == 0 || desc.height == 0 || desc.width > limit || desc.height > limit || desc.sampleCount != 1)
        return InvalidArgument;
    // This format stores pixels in horizontal pairs, so an odd width such as 5 would leave half a
    // pair and is refused.
    if (info->emulation == Emulation::G8R8G8B8 && (desc.width & 1))
        return InvalidArgument;

    auto texture = std::make_shared<TextureImpl>(core_, desc);
    texture->info = info;
    Core& core = *core_;

    if (desc.usage == Usage::Staging) {
        // Rounds the row size up to a multiple of 256. A width of 100 at 4 bytes gives 400, then
        // (400 + 255) / 256 = 2, so the pitch is 512; a row of exactly 256 stays 256.
        texture->rowPitch = (desc.width * info->backingBytes + 255) / 256 * 256;
        // Widened before the multiplication, so the product is computed in 64 bits and large
        // textures do not wrap.
        VkDeviceSize size = VkDeviceSize(texture->rowPitch) * desc.height;
        void* mapped = nullptr;
        std::lock_guard lock(core.mutex);
        Result result = core.createBuffer(size, VK_BUFFER_USAGE_TRANSFER_DST_BIT | VK_BUFFER_USAGE_TRANSFER_SRC_BIT,
                                          true, &texture->buffer, &texture->memory, &mapped);
        if (failed(result))
            return result;
        VkMemoryRequirements requirements;
        vkGetBufferMemoryRequirements(core.device, texture->buffer, &requirements);
        // Records the size Vulkan requires for the memory, which can be larger than the size asked
        // for.
        texture->bytes = requirements.size;
        texture->mapped = static_cast<uint8_t*>(mapped);
        *out = texture;
        return Ok;
    }

    VkFormatProperties properties;
    vkGetPhysicalDeviceFormatProperties(core.physical, info->vk, &properties);
    VkFormatFeatureFlags features = properties.optimalTilingFeatures;
    if (!(features & VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT))
        return UnsupportedFormat;
    VkImageUsageFlags usage = VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT |
                              VK_IMAGE_USAGE_TRANSFER_DST_BIT;
    // A usage the format cannot have is left out; asking for its view fails.
    if ((desc.bindFlags & Bind::RenderTarget) && (features & VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BIT))
        usage |= VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
    if ((desc.bindFlags & Bind::UnorderedAccess) && (features & VK_FORMAT_FEATURE_STORAGE_IMAGE_BIT))
        usage |= VK_IMAGE_USAGE_STORAGE_BIT;
    // Keeps what was really granted, because createView tests this as well as the bind flags.
    texture->usage = usage;

    VkImageCreateInfo imageInfo{VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO};
    imageInfo.imageType = VK_IMAGE_TYPE_2D;
    imageInfo.format = info->vk;
    imageInfo.extent = {desc.width, desc.height, 1};
    imageInfo.mipLevels = 1;
    imageInfo.arrayLayers = 1;
    imageInfo.samples = VK_SAMPLE_COUNT_1_BIT;
    imageInfo.tiling = VK_IMAGE_TILING_OPTIMAL;
    imageInfo.usage = usage;
    imageInfo.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    imageInfo.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    VkResult vk = vkCreateImage(core.device, &imageInfo, nullptr, &texture->image);
    if (vk != VK_SUCCESS) {
        // Vulkan leaves the output handle undefined on failure, so it is set back to null, the
        // value createView reads as no image.
        texture->image = VK_NULL_HANDLE;
        return vk;
    }
    VkMemoryRequirements requirements;
    vkGetImageMemoryRequirements(core.device, texture->image, &requirements);
    Result result = core.allocate(requirements, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, 0, &texture->memory, nullptr,
                                  &texture->memoryType);
    if (failed(result))
        return result;
    texture->bytes = requirements.size;
    // Memory has to be bound before the barrier, the copy or a view may use the image.
    vkBindImageMemory(core.device, texture->image, texture->memory, 0);

    // Held until the end of the function, so taking the arena slice and recording the commands
    // that read it are not interleaved with other users of the mutex.
    std::lock_guard lock(core.mutex);
    ArenaSlice staging;
    // Rows in the staging slice are packed without padding, unlike the pitch of a staging texture.
    // The copy region below relies on that.
    uint32_t stagingPitch = desc.width * info->backingBytes;
    if (initialData && initialData->data) {
        staging = core.arena(VkDeviceSize(stagingPitch) * desc.height, 16);
        if (!staging.data)
            return VK_ERROR_OUT_OF_HOST_MEMORY;
        // Goes from the caller's row pitch and format to packed rows in the backing format. The
        // caller's memory is read here, before the function returns.
        toBacking(*info, static_cast<const uint8_t*>(initialData->data), initialData->rowPitch, staging.data,
                  stagingPitch, desc.width, desc.height);
    }
    // Every image lives in the general layout: render target, shader input,
    // storage and copies alike, so passes only need memory barriers.
    VkCommandBuffer commands = core.uploadCommands();
    // Recorded even without initial data, as the image must leave the undefined layout before its
    // first use. A new image has no earlier work to wait for, hence the empty source stage, while
    // all later commands wait for the change.
    VkImageMemoryBarrier2 barrier{VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER_2};
    barrier.srcStageMask = VK_PIPELINE_STAGE_2_NONE;
    barrier.dstStageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
    barrier.dstAccessMask = VK_ACCESS_2_MEMORY_WRITE_BIT | VK_ACCESS_2_MEMORY_READ_BIT;
    barrier.oldLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    barrier.newLayout = VK_IMAGE_LAYOUT_GENERAL;
    barrier.srcQueueFamilyIndex = barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.image = texture->image;
    barrier.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    VkDependencyInfo dependency{VK_STRUCTURE_TYPE_DEPENDENCY_INFO};
    dependency.imageMemoryBarrierCount = 1;
    dependency.pImageMemoryBarriers = &barrier;
    vkCmdPipelineBarrier2(commands, &dependency);
    // staging.data doubles as the sign that there is something to copy. The copy must follow the
    // barrier, since it names the general layout.
    if (staging.data) {
        // Row length and image height stay 0, which tells Vulkan that the rows are tightly packed,
        // matching stagingPitch.
        VkBufferImageCopy region{};
        region.bufferOffset = staging.offset;
        region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
        region.imageExtent = {desc.width, desc.height, 1};
        vkCmdCopyBufferToImage(commands, staging.buffer, texture->image, VK_IMAGE_LAYOUT_GENERAL, 1, &region);
    }
    *out = texture;
    return Ok;
}

// Shared by the three public view methods, which differ only in kind. The kind selects the Vulkan
// usage, the bind flag and whether a swizzle applies.
static Result createView(Core& core, const std::shared_ptr<Texture>& texture, ViewKind kind,
                         std::shared_ptr<View>* out)
{
    if (!texture)
        return InvalidArgument;
    auto* impl = static_cast<TextureImpl*>(texture.get());
    // A staging texture has a buffer and no image, so no view can be made of it.
    if (!impl->image)
        return InvalidArgument;
    const Texture2DDesc& desc = texture->desc();
    VkImageUsageFlags needed = kind == ViewKind::ShaderResource ? VK_IMAGE_USAGE_SAMPLED_BIT
                               : kind == ViewKind::RenderTarget ? VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT
                                                                : VK_IMAGE_USAGE_STORAGE_BIT;
    uint32_t flag = kind == ViewKind::ShaderResource ? Bind::ShaderResource
                    : kind == ViewKind::RenderTarget ? Bind::RenderTarget
                                                     : Bind::UnorderedAccess;
    // Two separate tests: the caller must have asked for the binding, and the format must have
    // been able to provide it. A render target flag on a format without colour attachment support
    // passes the first and fails the second.
    if (!(desc.bindFlags & flag) || !(impl->usage & needed))
        return InvalidArgument;
    auto view = std::make_shared<ViewImpl>(std::shared_ptr<Core>(), kind, texture);
    VkImageViewCreateInfo info{VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO};
    info.image = impl->image;
    info.viewType = VK_IMAGE_VIEW_TYPE_2D;
    info.format = impl->info->vk;
    info.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    // VkImageViewUsageCreateInfo keeps the view to the usage its kind needs.
    VkImageViewUsageCreateInfo usage{VK_STRUCTURE_TYPE_IMAGE_VIEW_USAGE_CREATE_INFO};
    usage.usage = needed;
    info.pNext = &usage;
    // Channel remapping is limited to shader reads because Vulkan requires identity swizzles for
    // attachments and storage images.
    if (kind == ViewKind::ShaderResource) {
        switch (impl->info->emulation) {
        // Only alpha comes from the image: a stored alpha of 0.5 reads as (0, 0, 0, 0.5).
        case Emulation::A8:
            info.components = {VK_COMPONENT_SWIZZLE_ZERO, VK_COMPONENT_SWIZZLE_ZERO, VK_COMPONENT_SWIZZLE_ZERO,
                               VK_COMPONENT_SWIZZLE_A};
            break;
        // Colours pass through and alpha reads as 1 whatever the fourth byte holds.
        case Emulation::Bgrx:
            info.components = {VK_COMPONENT_SWIZZLE_IDENTITY, VK_COMPONENT_SWIZZLE_IDENTITY,
                               VK_COMPONENT_SWIZZLE_IDENTITY, VK_COMPONENT_SWIZZLE_ONE};
            break;
        default: break;
        }
    }
    VkResult result = vkCreateImageView(core.device, &info, nullptr, &view->view);
    if (result != VK_SUCCESS) {
        view->view = VK_NULL_HANDLE;
        return result;
    }
    // The view was constructed with an empty core pointer and gets the texture's only now, so on
    // the failure path above it is dropped without one.
    view->core_ = impl->core_;
    *out = view;
    return Ok;
}

Result Device::createShaderResourceView(const std::shared_ptr<Texture>& texture, std::shared_ptr<View>* out)
{
    return createView(*core_, texture, ViewKind::ShaderResource, out);
}

Result Device::createRenderTargetView(const std::shared_ptr<Texture>& texture, std::shared_ptr<View>* out)
{
    return createView(*core_, texture, ViewKind::RenderTarget, out);
}

Result Device::createUnorderedAccessView(const std::shared_ptr<Texture>& texture, std::shared_ptr<View>* out)
{
    return createView(*core_, texture, ViewKind::UnorderedAccess, out);
}

// Keeps the contents in ordinary memory inside BufferImpl; no Vulkan buffer is created here.
// initialData may be null, otherwise it must hold at least byteWidth bytes.
Result Device::createBuffer(const BufferDesc& desc, const void* initialData, std::shared_ptr<Buffer>* out)
{
    // The upper bound is 64 << 20 = 67108864 bytes, and a buffer of exactly that size is accepted.
    if (desc.byteWidth == 0 || desc.byteWidth > (64u << 20))
        return InvalidArgument;
    // Constant buffers come in 16-byte units, as in Direct3D: 32 bytes pass and 20 are refused.
    if ((desc.bindFlags & Bind::ConstantBuffer) && (desc.byteWidth % 16 != 0 || desc.byteWidth > MaxConstantBufferBytes))
        return InvalidArgument;
    auto buffer = std::make_shared<BufferImpl>(desc);
    // Zeroed first, so a buffer created without initial data has defined contents.
    buffer->data.assign(desc.byteWidth, 0);
    if (initialData)
        std::memcpy(buffer->data.data(), initialData, desc.byteWidth);
    *out = buffer;
    return Ok;
}

// Only stores the description, so it cannot be refused here.
Result Device::createBlendState(const BlendDesc& desc, std::shared_ptr<BlendState>* out)
{
    *out = std::make_shared<BlendStateImpl>(desc);
    return Ok;
}

static VkSamplerAddressMode addressMode(AddressMode mode)
{
    switch (mode) {
    case AddressMode::Wrap: return VK_SAMPLER_ADDRESS_MODE_REPEAT;
    case AddressMode::Mirror: return VK_SAMPLER_ADDRESS_MODE_MIRRORED_REPEAT;
    case AddressMode::Border: return VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_BORDER;
    case AddressMode::MirrorOnce: return VK_SAMPLER_ADDRESS_MODE_MIRROR_CLAMP_TO_EDGE;
    // Takes the clamp mode and also any value not listed above.
    default: return VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    }
}

Result Device::createSamplerState(const SamplerDesc& desc, std::shared_ptr<SamplerState>* out)
{
    auto sampler = std::make_shared<SamplerStateImpl>(core_, desc);
    VkSamplerCreateInfo info{VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO};
    // One decision drives the magnifying, minifying and mip filters together: everything except
    // MinMagMipPoint becomes linear in all three.
    bool linear = desc.filter != Filter::MinMagMipPoint;
    info.magFilter = info.minFilter = linear ? VK_FILTER_LINEAR : VK_FILTER_NEAREST;
    info.mipmapMode = linear ? VK_SAMPLER_MIPMAP_MODE_LINEAR : VK_SAMPLER_MIPMAP_MODE_NEAREST;
    info.addressModeU = addressMode(desc.addressU);
    info.addressModeV = addressMode(desc.addressV);
    info.addressModeW = addressMode(desc.addressW);
    info.mipLodBias = desc.mipLODBias;
    info.minLod = desc.minLOD;
    info.maxLod = desc.maxLOD;
    // Vulkan has fixed border colours only: transparent black when the
    // alpha is 0, opaque black when the colour is black, else opaque white.
    const float* c = desc.borderColor;
    // The order of the tests decides. (1, 1, 1, 0) has zero alpha and becomes transparent black,
    // (0, 0, 0, 0.5) becomes opaque black, and (0.2, 0, 0, 1) becomes opaque white.
    if (c[3] == 0.0f)
        info.borderColor = VK_BORDER_COLOR_FLOAT_TRANSPARENT_BLACK;
    else if (c[0] == 0.0f && c[1] == 0.0f && c[2] == 0.0f)
        info.borderColor = VK_BORDER_COLOR_FLOAT_OPAQUE_BLACK;
    else
        info.borderColor = VK_BORDER_COLOR_FLOAT_OPAQUE_WHITE;
    VkResult result = vkCreateSampler(core_->device, &info, nullptr, &sampler->sampler);
    if (result != VK_SUCCESS) {
        sampler->sampler = VK_NULL_HANDLE;
        return result;
    }
    *out = sampler;
    return Ok;
}

Result Device::createRasterizerState(const RasterizerDesc& desc, std::shared_ptr<RasterizerState>* out)
{
    // Drawing lines needs fillModeNonSolid, which createLogicalDevice enables only where
    // supported, so the request fails here already.
    if (desc.fillMode == FillMode::Wireframe && !core_->features.wireframe)
        return VK_ERROR_FEATURE_NOT_PRESENT;
    *out = std::make_shared<RasterizerStateImpl>(desc);
    return Ok;
}

// Accepts SPIR-V, reflects it, then rewrites the module and keeps the edited words in the shader.
// The steps depend on their order, from reflection on the untouched input to reading the words
// after the last edit.
Result Device::createShader(ShaderStage stage, const void* bytecode, size_t size, std::shared_ptr<Shader>* out)
{
    // A SPIR-V header is five 32-bit words, so 20 bytes is the minimum, and a module is always a
    // whole number of words.
    if (!bytecode || size < 20 || size % 4 != 0)
        return InvalidShader;
    std::vector<uint32_t> words(size / 4);
    // Copying gives aligned words whatever the alignment of the caller's pointer, and a copy that
    // the module below can take over and change.
    std::memcpy(words.data(), bytecode, size);
    auto shader = std::make_shared<ShaderImpl>(core_);
    std::string error;
    // Has to come before std::move empties words and before the HLSL decorations are stripped from
    // the module.
    if (!reflectSpirv(words.data(), words.size(), shader->mutableReflection(), error)) {
        Platform::Report::log(Platform::Report::Level::Warn, "Platform::Gpu::Device::createShader",
            "%s", error.c_str());
        return InvalidShader;
    }
    // The stage found in the code must agree with the one the caller named.
    if (shader->mutableReflection().stage != stage)
        return InvalidShader;
    Spirv::Module module(std::move(words));
    if (!module.valid())
        return InvalidShader;
    module.stripHlslDecorations();
    module.renameEntryPoints(EntryPointName);
    std::vector<uint8_t> tables;
    // Moves the constant tables out of the module into bytes. An empty result is normal and means
    // that the shader needs no table buffer.
    if (!module.takeConstantTables(Spirv::ConstantTableBinding, tables))
        return InvalidShader;
    if (!tables.empty()) {
        void* mapped = nullptr;
        std::lock_guard lock(core_->mutex);
        // The buffer is requested mapped, so the tables can be copied straight in without an
        // upload command.
        const Result result = core_->createBuffer(tables.size(), VK_BUFFER_USAGE_STORAGE_BUFFER_BIT, true,
                                                  &shader->tableBuffer, &shader->tableMemory, &mapped);
        if (failed(result))
            return result;
        VkMemoryRequirements requirements;
        vkGetBufferMemoryRequirements(core_->device, shader->tableBuffer, &requirements);
        shader->tableMemoryBytes = requirements.size;
        std::memcpy(mapped, tables.data(), tables.size());
    }
    // Read only now, so the stored words include the stripping, the renaming and the removal of
    // the tables.
    shader->words = module.words();
    shader->branchBindings = module.branchConstantBindings();
    shader->loopBudget = module.hasSpecConstant(Spirv::LoopBudgetSpecId);
    *out = shader;
    return Ok;
}

// Matches the caller's elements to the vertex shader's inputs by semantic and gives each the
// shader's location. Fails if an element is malformed or has an unsupported format, or if an input
// is left without an element.
Result Device::createInputLayout(const InputElementDesc* elements, uint32_t count, const Shader& vertexShader,
                                 std::shared_ptr<InputLayout>* out)
{
    auto layout = std::make_shared<InputLayoutImpl>();
    // Next free byte in each of the 16 input slots, used for elements that ask to be appended.
    std::vector<uint32_t> slotOffsets(16, 0);
    const auto& inputs = vertexShader.reflection().inputs;
    for (uint32_t i = 0; i < count; ++i) {
        const InputElementDesc& e = elements[i];
        if (!e.semanticName || e.inputSlot >= 16)
            return InvalidArgument;
        InputElement element;
        element.semanticName = e.semanticName;
        element.semanticIndex = e.semanticIndex;
        element.format = e.format;
        element.inputSlot = e.inputSlot;
        // With AppendAligned the element starts where the previous one in its slot ended. A
        // two-float element at 0 ends at 8, so an appended four-float element gets offset 8 and
        // the next one 24.
        element.offset = e.alignedByteOffset == AppendAligned ? slotOffsets[e.inputSlot] : e.alignedByteOffset;
        VkFormat format = vertexFormat(e.format);
        uint32_t size = 0;
        switch (format) {
        case VK_FORMAT_R32_SFLOAT: case VK_FORMAT_R32_UINT: case VK_FORMAT_R32_SINT:
        case VK_FORMAT_R8G8B8A8_UNORM: case VK_FORMAT_B8G8R8A8_UNORM: size = 4; break;
        case VK_FORMAT_R32G32_SFLOAT: case VK_FORMAT_R32G32_UINT: case VK_FORMAT_R32G32_SINT: size = 8; break;
        case VK_FORMAT_R32G32B32_SFLOAT: case VK_FORMAT_R32G32B32_UINT: case VK_FORMAT_R32G32B32_SINT: size = 12; break;
        case VK_FORMAT_R32G32B32A32_SFLOAT: case VK_FORMAT_R32G32B32A32_UINT: case VK_FORMAT_R32G32B32A32_SINT:
            size = 16;
            break;
        default: return UnsupportedFormat;
        }
        // Updated before the matching below, so an element the shader ignores still takes up its
        // space and later appended offsets stay right. An explicit offset also moves the append
        // position.
        slotOffsets[e.inputSlot] = element.offset + size;
        bool matched = false;
        for (const auto& input : inputs) {
            // Semantic names compare without regard to case, as in HLSL, and the index must match
            // as well. System values are skipped because they do not come from vertex buffers.
            if (!input.systemValue && strcasecmp(input.semanticName.c_str(), e.semanticName) == 0 &&
                input.semanticIndex == e.semanticIndex) {
                element.location = input.location;
                matched = true;
            }
        }
        if (!matched)
            continue; // an element the shader does not read
        layout->mutableElements().push_back(element);
    }
    // Every input of the shader needs an element, as Direct3D demands.
    for (const auto& input : inputs) {
        if (input.systemValue)
            continue;
        bool found = false;
        // Compares locations, which were copied from the matching inputs above, so there is no
        // need to compare the names again.
        for (const auto& element : layout->mutableElements())
            found = found || element.location == input.location;
        if (!found)
            return InvalidArgument;
    }
    *out = layout;
    return Ok;
}

} // namespace Platform::Gpu
