// libFuzzer target for the texture-pack database reader: parse, read into a
// database, resolve against a small fixed pack and write back. Type errors
// and invalid texts are expected outcomes; crashes, reads past the input and
// allocations past the cap are not.
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "lumir/lumir_replacement_database.h"
#include "lumir/lumir_texture_pack.h"

namespace {

// A small pack that exists in memory only. It answers questions about names, while loadChecked
// refuses every file and getSize reports 0, so the database sees paths but never any contents.
class FixedPack : public Lumir::FileSystem {
public:
    class Walk : public Lumir::FileSystemIteratorImplementation {
    public:
        explicit Walk(size_t position) : position(position) {}
        const std::string &value() override { return files()[position]; }
        void increment() override { position++; }
        bool compare(const Lumir::FileSystemIteratorImplementation *other) const override {
            // The cast is unchecked, so both iterators have to come from this class. Two walks are
            // equal when they stand at the same index.
            return static_cast<const Walk *>(other)->position == position;
        }
        size_t position;
    };

    static const std::vector<std::string> &files() {
        // The spread covers a bare hexadecimal name, names in folders, an upper-case extension and
        // a name that is nothing but an extension.
        static const std::vector<std::string> names = {"0000000000000001.dds", "tex/a.png", "ui/NAME#1A#0_all.png",
                                                       "sub/ABCDEF0123456789.x.PNG", ".png"};
        return names;
    }

    Iterator begin() const override { return Iterator(std::make_shared<Walk>(0)); }
    // The end stands at index 5, one past the last name, so value() must not be called on it.
    Iterator end() const override { return Iterator(std::make_shared<Walk>(files().size())); }
    bool loadChecked(const std::string &, uint8_t *, uint64_t, std::string &) const override { return false; }
    uint64_t getSize(const std::string &) const override { return 0; }
    bool exists(const std::string &path) const override {
        for (const std::string &name : files()) {
            if (name == path) return true;
        }
        return false;
    }
    std::string makeCanonical(const std::string &path) const override { return path; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // The last argument turns parse exceptions off. Malformed text comes back as a discarded
    // value, which the next line tests.
    const auto document = nlohmann::json::parse(data, data + size, nullptr, false);
    if (document.is_discarded()) return 0;
    Lumir::ReplacementDatabase database;
    try {
        document.get_to(database);
    } catch (const nlohmann::json::exception &) {
        return 0;
    }
    Lumir::ReplacementResolvedPathMap resolved;
    std::vector<uint64_t> missing;
    std::unordered_set<std::string> preload;
    // This call fills resolved, which the next two calls take, so it has to run first.
    database.resolvePaths(FixedPack(), 0, resolved, false, &missing, &preload);
    database.resolveOperations(resolved);
    database.resolveShifts(resolved);
    // The text is thrown away. A JSON exception here is tolerated, as it is for the reading step
    // above.
    try {
        (void)nlohmann::json(database).dump(4);
    } catch (const nlohmann::json::exception &) {
    }
    return 0;
}
