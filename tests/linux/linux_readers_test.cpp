// The Linux readers on small trees that stand in for /sys, /etc and /usr/share.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "probes/bandwidth.hpp"
#include "probes/cpu_linux.hpp"
#include "probes/gpu.hpp"
#include "probes/gpu_linux.hpp"
#include "probes/os.hpp"
#include "probes/os_linux.hpp"
#include "probes/storage_linux.hpp"
#include "probes/sysfs_linux.hpp"
#include "temp_tree.hpp"

namespace specprobe {
namespace {

using testing::TempTree;

struct Cpu {
    unsigned number;
    int package;  // -1: no topology files
    int core;
};

void write_cpus(const TempTree& tree, const std::string& online, const std::vector<Cpu>& cpus) {
    if (!online.empty()) tree.write("devices/system/cpu/online", online + "\n");
    for (const Cpu& cpu : cpus) {
        const std::string dir = "devices/system/cpu/cpu" + std::to_string(cpu.number) + "/topology/";
        if (cpu.package < 0) {
            tree.write("devices/system/cpu/cpu" + std::to_string(cpu.number) + "/online", "1\n");
            continue;
        }
        tree.write(dir + "physical_package_id", std::to_string(cpu.package) + "\n");
        tree.write(dir + "core_id", std::to_string(cpu.core) + "\n");
    }
}

TEST(LinuxCpuTopology, CountsDistinctPackageCorePairsOfOnlineProcessors) {
    struct Case {
        const char* why;
        std::string online;
        std::vector<Cpu> cpus;
        std::optional<std::uint32_t> threads;
        std::optional<std::uint32_t> cores;
    };
    const std::vector<Case> cases = {
        {"two hyper-threads per core", "0-3", {{0, 0, 0}, {1, 0, 1}, {2, 0, 0}, {3, 0, 1}}, 4, 2},
        {"core ids repeat in a second package", "0-3", {{0, 0, 0}, {1, 0, 1}, {2, 1, 0}, {3, 1, 1}}, 4, 4},
        {"an offline processor is not counted", "0-1,3",
         {{0, 0, 0}, {1, 0, 1}, {2, 0, 2}, {3, 0, 3}}, 3, 3},
        {"sparse core ids", "0,1", {{0, 0, 0}, {1, 0, 8}}, 2, 2},
        {"an online processor without topology: unknown", "0-1", {{0, 0, 0}, {1, -1, 0}}, 2, std::nullopt},
        {"no online list", "", {{0, 0, 0}}, std::nullopt, std::nullopt},
        {"malformed online list", "0-", {{0, 0, 0}}, std::nullopt, std::nullopt},
        {"absurd online list", "0-4294967295", {{0, 0, 0}}, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        TempTree sys;
        write_cpus(sys, c.online, c.cpus);
        EXPECT_EQ(online_processor_count_at(sys.root()), c.threads) << c.why;
        EXPECT_EQ(physical_core_count_at(sys.root()), c.cores) << c.why;
    }
}

TEST(SysfsNumbers, DecimalHexAndJunk) {
    EXPECT_EQ(parse_sysfs_number("17163091968\n"), 17163091968u);
    EXPECT_EQ(parse_sysfs_number("0x1002\n"), 0x1002u);
    EXPECT_EQ(parse_sysfs_number("18446744073709551615"), 18446744073709551615u);
    EXPECT_EQ(parse_sysfs_number("18446744073709551616"), std::nullopt);
    EXPECT_EQ(parse_sysfs_number(""), std::nullopt);
    EXPECT_EQ(parse_sysfs_number("0x"), std::nullopt);
    EXPECT_EQ(parse_sysfs_number("-1"), std::nullopt);
    EXPECT_EQ(parse_sysfs_number("12 MiB"), std::nullopt);
    EXPECT_EQ(parse_cpu_list("0-2,5\n"), (std::vector<std::uint32_t>{0, 1, 2, 5}));
    EXPECT_EQ(parse_cpu_list("3-1"), std::nullopt);
}

constexpr const char* PCI_IDS =
    "# a comment\n"
    "1002  Advanced Micro Devices, Inc. [AMD/ATI]\n"
    "\t73bf  Navi 21 [Radeon RX 6800/6800 XT / 6900 XT]\n"
    "\t\t1002 0e3a  Some board\n"
    "\t744c  Navi 31 [Radeon RX 7900 XT/7900 XTX/7900 GRE/7900M]\n"
    "10de  NVIDIA Corporation\n"
    "\t2684  AD102 [GeForce RTX 4090]\n"
    "8086  Intel Corporation\n";

// What a card's memory file holds when it is a directory: there but unreadable.
constexpr std::string_view UNREADABLE = "(a directory)";

struct Card {
    std::string name;         // card0, card1, ... or a connector such as card0-DP-1
    const char* vram;         // contents of mem_info_vram_total, UNREADABLE, or null for none
    const char* vendor;
    const char* device;
    const char* lmem = nullptr;  // contents of the card's lmem_total_bytes (Intel), or none
};

void write_cards(const TempTree& sys, const std::vector<Card>& cards) {
    for (const Card& card : cards) {
        const std::string dir = "class/drm/" + card.name + "/";
        if (card.vram && card.vram == UNREADABLE) {
            std::filesystem::create_directories(sys.root() / (dir + "device/mem_info_vram_total"));
        } else if (card.vram) {
            sys.write(dir + "device/mem_info_vram_total", std::string(card.vram) + "\n");
        }
        if (card.lmem) sys.write(dir + "lmem_total_bytes", std::string(card.lmem) + "\n");
        sys.write(dir + "device/vendor", std::string(card.vendor) + "\n");
        sys.write(dir + "device/device", std::string(card.device) + "\n");
    }
}

// Stands in for nvidia-smi: its output (none: it cannot be run) and how often it was asked.
struct FakeNvidiaSmi {
    std::optional<std::string> output;
    int asked = 0;

    NvidiaSmiQuery query() {
        return [this] {
            ++asked;
            return output;
        };
    }
};

TEST(LinuxDrmScan, NamesTheCardWithTheMostOwnMemory) {
    struct Case {
        const char* why;
        std::vector<Card> cards;
        bool with_pci_ids;
        std::optional<std::string> name;
        float vram_gb;
    };
    const std::vector<Case> cases = {
        {"an integrated card below the threshold before a discrete one",
         {{"card0", "268435456", "0x1002", "0x1636"}, {"card1", "17163091968", "0x1002", "0x73bf"}},
         true, "Advanced Micro Devices, Inc. [AMD/ATI] Navi 21 [Radeon RX 6800/6800 XT / 6900 XT]",
         15.984375f},
        {"without pci.ids the card is named by its ids",
         {{"card1", "25753026560", "0x1002", "0x744c"}}, false, "PCI 1002:744c", 23.984375f},
        {"a vendor listed without the device",
         {{"card0", "8589934592", "0x10de", "0x1234"}}, true, "NVIDIA Corporation device 1234", 8.0f},
        {"an unknown vendor", {{"card0", "8589934592", "0xabcd", "0x1234"}}, true, "PCI abcd:1234", 8.0f},
        {"no card exposes its memory", {{"card0", nullptr, "0x10de", "0x2684"}}, true, std::nullopt, 0.0f},
        {"exactly half a GiB is not enough", {{"card0", "536870912", "0x1002", "0x73bf"}}, true,
         std::nullopt, 0.0f},
        {"2^29 + 33 bytes is", {{"card0", "536870945", "0x1002", "0x73bf"}}, false, "PCI 1002:73bf",
         0.50000006f},
        {"as much memory: the lower card number, not the name's order; connectors ignored",
         {{"card10", "4294967296", "0x10de", "0x2684"}, {"card2", "4294967296", "0x1002", "0x73bf"},
          {"card0-DP-1", "17179869184", "0x8086", "0x0001"}},
         false, "PCI 1002:73bf", 4.0f},
        {"unreadable memory figure", {{"card0", "lots", "0x1002", "0x73bf"}}, true, std::nullopt, 0.0f},
        {"an Intel discrete card's local memory beside the integrated one",
         {{"card0", nullptr, "0x8086", "0x46a6"}, {"card1", nullptr, "0x8086", "0x56a0", "17179869184"}},
         false, "PCI 8086:56a0", 16.0f},
    };
    for (const Case& c : cases) {
        TempTree sys;
        TempTree share;
        write_cards(sys, c.cards);
        if (c.with_pci_ids) share.write("hwdata/pci.ids", PCI_IDS);
        FakeNvidiaSmi missing;
        const auto gpu = choose_gpu(sys.root(), share.root(), missing.query());
        ASSERT_EQ(gpu.has_value(), c.name.has_value()) << c.why;
        if (!gpu) continue;
        EXPECT_EQ(gpu->name, *c.name) << c.why;
        EXPECT_EQ(gpu->vram_gb, c.vram_gb) << c.why;
    }
}

// An AMD processor's integrated adapter with a 2 GiB carve-out, and the cards found beside it.
const Card INTEGRATED = {"card0", "2147483648", "0x1002", "0x15bf"};
const Card NVIDIA_CARD = {"card1", nullptr, "0x10de", "0x28e0"};  // its driver shows no memory
const Card AMD_16_GIB = {"card1", "17179869184", "0x1002", "0x73bf"};
constexpr const char* RTX_4060 = "NVIDIA GeForce RTX 4060 Laptop GPU, 8188\n";
constexpr const char* RTX_4090 = "NVIDIA GeForce RTX 4090, 24564\n";
constexpr const char* DRIVER_FAILURE =
    "NVIDIA-SMI has failed because it couldn't communicate with the NVIDIA driver. Make sure that "
    "the latest NVIDIA driver is installed and running.\n\n";

TEST(LinuxGpuChoice, MostDedicatedMemoryAmongCardsAndNvidiaSmi) {
    struct Case {
        const char* why;
        std::vector<Card> cards;
        std::optional<std::string> nvidia_smi;  // none: it cannot be run
        bool asked;
        std::optional<std::string> name;
        float vram_gb;
    };
    const std::vector<Case> cases = {
        {"the integrated adapter first, a larger card after it", {INTEGRATED, AMD_16_GIB},
         std::nullopt, false, "PCI 1002:73bf", 16.0f},
        {"the larger card first, the integrated adapter after it",
         {{"card0", "17179869184", "0x1002", "0x73bf"}, {"card1", "2147483648", "0x1002", "0x15bf"}},
         std::nullopt, false, "PCI 1002:73bf", 16.0f},
        {"NVIDIA beside the integrated adapter: nvidia-smi's card", {INTEGRATED, NVIDIA_CARD}, RTX_4060,
         true, "NVIDIA GeForce RTX 4060 Laptop GPU", 8188.0f / 1024.0f},
        {"the NVIDIA card listed first", {{"card0", nullptr, "0x10de", "0x28e0"},
                                          {"card1", "2147483648", "0x1002", "0x15bf"}},
         RTX_4060, true, "NVIDIA GeForce RTX 4060 Laptop GPU", 8188.0f / 1024.0f},
        {"as much memory as the integrated adapter: the NVIDIA card",
         {{"card0", "4294967296", "0x1002", "0x15bf"}, NVIDIA_CARD}, "NVIDIA GeForce GTX 1650, 4096\n",
         true, "NVIDIA GeForce GTX 1650", 4.0f},
        {"a card with more memory than the NVIDIA one", {{"card0", nullptr, "0x10de", "0x28e0"}, AMD_16_GIB},
         RTX_4060, true, "PCI 1002:73bf", 16.0f},
        {"an NVIDIA figure of half a GiB or less does not count beside a card that has more",
         {INTEGRATED, NVIDIA_CARD}, "Quadro NVS 290, 256\n", true, "PCI 1002:15bf", 2.0f},
        {"two NVIDIA adapters and a line nvidia-smi could not fill: the largest",
         {INTEGRATED, NVIDIA_CARD, {"card2", nullptr, "0x10de", "0x2684"}},
         "NVIDIA GeForce RTX 3060, [N/A]\nNVIDIA GeForce RTX 3060, 12288\r\n" + std::string(RTX_4090),
         true, "NVIDIA GeForce RTX 4090", 23.98828125f},
        {"nvidia-smi missing: the integrated adapter stands", {INTEGRATED, NVIDIA_CARD}, std::nullopt,
         true, "PCI 1002:15bf", 2.0f},
        {"nvidia-smi failing: the integrated adapter stands", {INTEGRATED, NVIDIA_CARD}, DRIVER_FAILURE,
         true, "PCI 1002:15bf", 2.0f},
        {"no NVIDIA card and a card that qualifies: nvidia-smi is not asked", {INTEGRATED}, RTX_4090,
         false, "PCI 1002:15bf", 2.0f},
        {"no DRM card at all: nvidia-smi is asked", {}, RTX_4090, true, "NVIDIA GeForce RTX 4090",
         23.98828125f},
        {"an NVIDIA card alone: nvidia-smi's answer", {NVIDIA_CARD}, RTX_4090, true,
         "NVIDIA GeForce RTX 4090", 23.98828125f},
        {"an NVIDIA card alone with little memory: nvidia-smi's first line still stands",
         {NVIDIA_CARD}, "Quadro NVS 290, 256\nQuadro NVS 290, 384\n", true, "Quadro NVS 290", 0.25f},
        {"an NVIDIA card alone, nvidia-smi failing: no adapter", {NVIDIA_CARD}, DRIVER_FAILURE, true,
         std::nullopt, 0.0f},
        {"the larger card's memory file unreadable: the integrated adapter",
         {INTEGRATED, {"card1", UNREADABLE.data(), "0x1002", "0x73bf"}}, std::nullopt, false,
         "PCI 1002:15bf", 2.0f},
        {"the larger card's figure beyond 64 bits: the integrated adapter",
         {INTEGRATED, {"card1", "18446744073709551616", "0x1002", "0x73bf"}}, std::nullopt, false,
         "PCI 1002:15bf", 2.0f},
        {"the integrated adapter's figure negative: the NVIDIA card",
         {{"card0", "-2147483648", "0x1002", "0x15bf"}, NVIDIA_CARD}, RTX_4060, true,
         "NVIDIA GeForce RTX 4060 Laptop GPU", 8188.0f / 1024.0f},
    };
    for (const Case& c : cases) {
        TempTree sys;
        TempTree share;
        write_cards(sys, c.cards);
        FakeNvidiaSmi nvidia_smi{c.nvidia_smi};
        const auto gpu = choose_gpu(sys.root(), share.root(), nvidia_smi.query());
        EXPECT_EQ(nvidia_smi.asked, c.asked ? 1 : 0) << c.why;
        ASSERT_EQ(gpu.has_value(), c.name.has_value()) << c.why;
        if (!gpu) continue;
        EXPECT_EQ(gpu->name, *c.name) << c.why;
        EXPECT_EQ(gpu->vram_gb, c.vram_gb) << c.why;
        EXPECT_EQ(gpu->bandwidth_gbps, estimate_bandwidth_gbps(gpu->name)) << c.why;
    }
}

TEST(LinuxGpuChoice, AsksIntelsDriverForTheMemorySysfsDoesNotState) {
    struct Case {
        const char* why;
        std::vector<Card> cards;
        std::map<std::string, std::uint64_t> answers;  // what the driver tells, by card; none for the rest
        std::vector<std::string> asked;                // the cards asked, in order
        std::optional<std::string> name;
        float vram_gb;
    };
    const Card ARC_IGPU = {"card0", nullptr, "0x8086", "0x7d55"};
    const Card ARC_B580 = {"card1", nullptr, "0x8086", "0xe20b"};
    const std::vector<Case> cases = {
        {"a discrete card under xe or i915, beside the integrated one the driver gives none for",
         {ARC_IGPU, ARC_B580}, {{"card1", 12 * (1ull << 30)}}, {"card0", "card1"}, "PCI 8086:e20b", 12.0f},
        {"the driver tells nothing: no adapter", {ARC_IGPU}, {}, {"card0"}, std::nullopt, 0.0f},
        {"half a GiB is not enough", {ARC_B580}, {{"card1", 1ull << 29}}, {"card1"}, std::nullopt, 0.0f},
        {"a card sysfs states is not asked", {{"card1", nullptr, "0x8086", "0x56a0", "17179869184"}},
         {{"card1", 8 * (1ull << 30)}}, {}, "PCI 8086:56a0", 16.0f},
        {"only Intel's cards are asked", {{"card0", nullptr, "0x1002", "0x73bf"}, NVIDIA_CARD},
         {{"card0", 16 * (1ull << 30)}, {"card1", 16 * (1ull << 30)}}, {}, std::nullopt, 0.0f},
    };
    for (const Case& c : cases) {
        TempTree sys;
        TempTree share;
        write_cards(sys, c.cards);
        std::vector<std::string> asked;
        const LocalMemoryQuery driver = [&](const std::filesystem::path& card) {
            EXPECT_EQ(card.parent_path(), sys.root() / "class" / "drm") << c.why;
            asked.push_back(card.filename().string());
            const auto found = c.answers.find(card.filename().string());
            return found == c.answers.end() ? std::nullopt : std::optional<std::uint64_t>(found->second);
        };
        FakeNvidiaSmi nvidia_smi;
        const auto gpu = choose_gpu(sys.root(), share.root(), nvidia_smi.query(), driver);
        EXPECT_EQ(asked, c.asked) << c.why;
        ASSERT_EQ(gpu.has_value(), c.name.has_value()) << c.why;
        if (!gpu) continue;
        EXPECT_EQ(gpu->name, *c.name) << c.why;
        EXPECT_EQ(gpu->vram_gb, c.vram_gb) << c.why;
    }
}

TEST(LinuxIntelLocalMemory, GivesNoneWithoutADriverItKnowsOrARenderNodeToAsk) {
    struct Case {
        const char* why;
        const char* driver;  // the name the device's driver link ends in, or none
        const char* node;    // the render node under the device's drm directory, or none
    };
    const std::vector<Case> cases = {
        {"no driver bound", nullptr, "renderD128"},
        {"another maker's driver", "amdgpu", "renderD128"},
        {"no render node", "xe", nullptr},
        {"a render node that is not there to open", "i915", "renderD65000"},
        {"a name that only starts like a render node", "xe", "renderD128x"},
    };
    for (const Case& c : cases) {
        TempTree sys;
        const std::filesystem::path card = sys.root() / "class/drm/card1";
        sys.write("class/drm/card1/device/vendor", "0x8086\n");
        if (c.driver) {
            sys.write(std::string("bus/pci/drivers/") + c.driver + "/bind", "");
            std::filesystem::create_directory_symlink(sys.root() / "bus/pci/drivers" / c.driver,
                                                      card / "device/driver");
        }
        if (c.node) std::filesystem::create_directories(card / "device/drm" / c.node);
        EXPECT_EQ(query_intel_local_memory(card), std::nullopt) << c.why;
    }
}

TEST(LinuxGpuChoice, AsksTheNvidiaSmiFoundOnThePath) {
    const char* programs = std::getenv("SPECPROBE_TEST_PROGRAMS");
    if (programs == nullptr || *programs == '\0') GTEST_SKIP() << "SPECPROBE_TEST_PROGRAMS is not set";
    TempTree tools;
    const std::filesystem::path tool = tools.root() / "nvidia-smi";
    std::filesystem::copy_file(std::filesystem::path(programs) / "fake_tool", tool);
    std::filesystem::permissions(tool, std::filesystem::perms::owner_all);
    tools.write("nvidia-smi.stdout", RTX_4060);
    TempTree sys;
    TempTree share;
    write_cards(sys, {INTEGRATED, NVIDIA_CARD});

    const std::string saved_path = std::getenv("PATH");
    ::setenv("PATH", tools.root().c_str(), 1);
    const auto answered = choose_gpu(sys.root(), share.root(), query_nvidia_smi);
    tools.write("nvidia-smi.stdout", DRIVER_FAILURE);
    tools.write("nvidia-smi.exit", "9");
    const auto failed = choose_gpu(sys.root(), share.root(), query_nvidia_smi);
    std::filesystem::remove(tool);
    const auto missing = choose_gpu(sys.root(), share.root(), query_nvidia_smi);
    ::setenv("PATH", saved_path.c_str(), 1);

    ASSERT_TRUE(answered && failed && missing);
    EXPECT_EQ(answered->name, "NVIDIA GeForce RTX 4060 Laptop GPU");
    EXPECT_EQ(answered->vram_gb, 8188.0f / 1024.0f);
    EXPECT_EQ(failed->name, "PCI 1002:15bf");
    EXPECT_EQ(missing->name, "PCI 1002:15bf");
    EXPECT_EQ(read_small_file(tools.root() / "nvidia-smi.calls"),
              "--query-gpu=name,memory.total\t--format=csv,noheader,nounits\n"
              "--query-gpu=name,memory.total\t--format=csv,noheader,nounits\n");
}

TEST(LinuxOsRelease, PrettyNameForms) {
    struct Case {
        const char* text;
        std::optional<std::string> name;
    };
    const Case cases[] = {
        {"NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n",
         "Debian GNU/Linux 12 (bookworm)"},
        {"PRETTY_NAME='Fedora Linux 40'\n", "Fedora Linux 40"},
        {"PRETTY_NAME=Arch\n", "Arch"},
        {"PRETTY_NAME=\"say \\\"hi\\\" \\\\ \\$x\"", "say \"hi\" \\ $x"},
        {"PRETTY_NAME=\"first\"\nPRETTY_NAME=\"second\"\n", "second"},
        {"NAME=Thing\n", std::nullopt},
        {"PRETTY_NAME=\"\"\n", std::nullopt},
        {"# PRETTY_NAME=\"commented\"\n", std::nullopt},
        {"PRETTY_NAME=\"bad \xFF byte\"", "bad \xEF\xBF\xBD byte"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parse_os_release_pretty_name(c.text), c.name) << c.text;
    }
    EXPECT_EQ(compose_linux_os_text("6.1.0-18-amd64", std::string("Debian GNU/Linux 12 (bookworm)")),
              "Linux 6.1.0-18-amd64 (Debian GNU/Linux 12 (bookworm))");
    EXPECT_EQ(compose_linux_os_text("6.1.0", std::nullopt), "Linux 6.1.0");
    // Nothing known at all: the text the run falls back to when the probe itself fails.
    EXPECT_EQ(compose_linux_os_text("", std::nullopt), fallback_os_text());
    EXPECT_EQ(compose_linux_os_text("", std::string("Debian")), "Linux (Debian)");
}

TEST(LinuxOsRelease, EtcFirstThenUsrLib) {
    TempTree both;
    both.write("etc/os-release", "PRETTY_NAME=\"from etc\"\n");
    both.write("usr/lib/os-release", "PRETTY_NAME=\"from usr\"\n");
    EXPECT_EQ(read_os_pretty_name(both.root()), "from etc");
    TempTree usr_only;
    usr_only.write("usr/lib/os-release", "PRETTY_NAME=\"from usr\"\n");
    EXPECT_EQ(read_os_pretty_name(usr_only.root()), "from usr");
    TempTree none;
    EXPECT_EQ(read_os_pretty_name(none.root()), std::nullopt);
    EXPECT_EQ(probe_os_linux(none.root()).substr(0, 6), "Linux ");
}

TEST(LinuxStorage, StatvfsCountsToGib) {
    const auto info = storage_from_statvfs(4096, 124780544, 30141382);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->total_gb, 476.0f);
    EXPECT_EQ(info->storage_type, "Unknown");
    EXPECT_EQ(storage_from_statvfs(0, 10, 10), std::nullopt);
    EXPECT_EQ(storage_from_statvfs(1u << 20, 1ull << 45, 0), std::nullopt);  // overflows 64 bits
    EXPECT_TRUE(probe_storage_at("/"));
    EXPECT_EQ(probe_storage_at("/no/such/mount/point"), std::nullopt);
}

}  // namespace
}  // namespace specprobe
