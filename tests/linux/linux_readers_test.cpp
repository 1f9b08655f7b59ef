// The Linux readers on small trees that stand in for /sys, /etc and /usr/share.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "probes/cpu_linux.hpp"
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

struct Card {
    std::string name;         // card0, card1, ... or a connector such as card0-DP-1
    const char* vram;         // contents of mem_info_vram_total, or null for none
    const char* vendor;
    const char* device;
};

void write_cards(const TempTree& sys, const std::vector<Card>& cards) {
    for (const Card& card : cards) {
        const std::string dir = "class/drm/" + card.name + "/";
        if (card.vram) sys.write(dir + "device/mem_info_vram_total", std::string(card.vram) + "\n");
        sys.write(dir + "device/vendor", std::string(card.vendor) + "\n");
        sys.write(dir + "device/device", std::string(card.device) + "\n");
    }
}

TEST(LinuxDrmScan, FirstCardWithEnoughOwnMemoryWins) {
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
        {"cards in number order, connectors ignored",
         {{"card10", "8589934592", "0x10de", "0x2684"}, {"card2", "4294967296", "0x1002", "0x73bf"},
          {"card0-DP-1", "17179869184", "0x8086", "0x0001"}},
         false, "PCI 1002:73bf", 4.0f},
        {"unreadable memory figure", {{"card0", "lots", "0x1002", "0x73bf"}}, true, std::nullopt, 0.0f},
    };
    for (const Case& c : cases) {
        TempTree sys;
        TempTree share;
        write_cards(sys, c.cards);
        if (c.with_pci_ids) share.write("hwdata/pci.ids", PCI_IDS);
        const auto gpu = scan_drm_cards(sys.root(), share.root());
        ASSERT_EQ(gpu.has_value(), c.name.has_value()) << c.why;
        if (!gpu) continue;
        EXPECT_EQ(gpu->name, *c.name) << c.why;
        EXPECT_EQ(gpu->vram_gb, c.vram_gb) << c.why;
    }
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
