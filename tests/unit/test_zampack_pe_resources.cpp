// zampack's PE resource rewriter: the resource tree read back as it was
// built, the module's icon group replaced with the author's images while
// everything else stays, the sections after the resources moved when they
// grow, and the images it cannot rewrite refused with the module unchanged.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "icon_file.h"
#include "module_icon.h"
#include "pe_image.h"
#include "resource_tree.h"
#include "test_pe_builder.h"

using namespace zampack;
using petest::Bytes;
using petest::get32;

namespace {

// Raw bytes passed to buildModule as the section after the resources. The growth test finds them
// byte for byte at the section's new file offset and expects directory 5 to have exactly their
// size.
const Bytes kRelocations = {0x00, 0x10, 0, 0, 0x0C, 0, 0, 0, 0x10, 0x30, 0x20, 0x30};

// A module like ours: icon group 100 of images 1 and 2, another group (200)
// that shares image 2 and has image 3, a bitmap, a named dialog, a version.
ResourceNode moduleResources() {
    ResourceNode root;
    // Image 1 is listed only by group 100, while images 2 and 3 are listed by group 200, so
    // replacing group 100 may drop image 1 but must keep 2 and 3.
    petest::addResource(root, kResourceIcon, 1, Bytes(300, 0x01));
    petest::addResource(root, kResourceIcon, 2, Bytes(200, 0x02));
    petest::addResource(root, kResourceIcon, 3, Bytes(100, 0x03));
    petest::addResource(root, kResourceGroupIcon, 100, petest::iconGroup({{32, 1}, {16, 2}}));
    petest::addResource(root, kResourceGroupIcon, 200, petest::iconGroup({{16, 2}, {48, 3}}));
    // Type 2 id 101 and type 16 id 1 are not touched by the icon code, and the replacement test
    // expects them back with their exact bytes.
    petest::addResource(root, 2, 101, Bytes(1000, 0xBB));
    // findOrAdd returns the type node for 5, so a named child can be pushed by hand; addResource
    // is only called with numeric ids here.
    ResourceNode& dialogs = root.findOrAdd(5);
    ResourceNode dialog;
    dialog.named = true;
    dialog.name = u"STARTDLG";
    // Even a named entry has a language level below it: the 0x409 leaf holds the data, which keeps
    // the tree at the three levels type, name, language.
    dialog.entries.push_back(petest::leaf(0x409, Bytes(64, 0xDD)));
    dialogs.entries.push_back(dialog);
    petest::addResource(root, 16, 1, Bytes(80, 0x16));
    return root;
}

// Parses the PE headers first, then reads the tree from the resource directory's RVA. Failures are
// only EXPECTed, so a broken image still returns, as an empty root, and the callers' later ASSERTs
// stop the test.
ResourceNode readTree(const Bytes& image) {
    PeImage pe;
    std::string error;
    EXPECT_TRUE(pe.parse(image, error)) << error;
    ResourceNode root;
    EXPECT_TRUE(parseResourceTree(image, pe, pe.directory(kDirectoryResource).rva, root, error)) << error;
    return root;
}

// Walks type, then id, and returns the first language's bytes. It returns null when the type, the
// id or every language is missing. The pointer points into root, so root must outlive its use.
const Bytes* dataOf(ResourceNode& root, uint16_t type, uint16_t id) {
    ResourceNode* t = root.find(type);
    ResourceNode* n = t != nullptr ? t->find(id) : nullptr;
    return n != nullptr && !n->entries.empty() ? &n->entries[0].data : nullptr;
}

// Wraps the bitmaps in an icon file and parses it the way an author's icon file is read. The
// replacement test matches group entry i with images[i], so the parsed images are taken in bitmap
// order.
std::vector<IconImage> authorImages(const std::vector<Bytes>& bitmaps) {
    std::vector<IconImage> images;
    std::string error;
    EXPECT_TRUE(parseIconFile(petest::iconFile(bitmaps), images, error)) << error;
    return images;
}

}  // namespace

// Types are added as 24, 6, 5 and names as ZED before ALPHA, the opposite of the expected order,
// so reading them back in ascending order shows the builder sorts instead of keeping insertion
// order.
TEST(ZampackPeResources, TreeReadsBackAsBuiltWithEntriesInLoaderOrder) {
    ResourceNode root;
    petest::addResource(root, 24, 1, Bytes(10, 0x24));
    petest::addResource(root, 6, 9, Bytes(3, 0x69), 0x407);
    petest::addResource(root, 6, 9, Bytes(4, 0x6A), 0x409);
    petest::addResource(root, 6, 7, Bytes(5, 0x67));
    ResourceNode named;
    named.named = true;
    named.name = u"ZED";
    named.entries.push_back(petest::leaf(0x409, Bytes(7, 0x5A)));
    // A copy of the ZED node with only the name changed, so both names carry the same 7-byte leaf.
    ResourceNode first = named;
    first.name = u"ALPHA";
    root.findOrAdd(5).entries.push_back(named);
    root.findOrAdd(5).entries.push_back(first);
    const Bytes image = petest::buildModule(root, kRelocations);
    ResourceNode back = readTree(image);

    // Types, names and languages sorted: names first, then numbers upward.
    ASSERT_EQ(back.entries.size(), 3u);
    EXPECT_EQ(back.entries[0].id, 5);
    EXPECT_EQ(back.entries[1].id, 6);
    EXPECT_EQ(back.entries[2].id, 24);
    ASSERT_EQ(back.entries[0].entries.size(), 2u);
    // ALPHA was pushed after ZED yet comes first: names are sorted among themselves.
    EXPECT_EQ(back.entries[0].entries[0].name, u"ALPHA");
    EXPECT_EQ(back.entries[0].entries[1].name, u"ZED");
    EXPECT_EQ(back.entries[0].entries[1].entries[0].data, Bytes(7, 0x5A));
    ResourceNode* strings = back.find(6);
    ASSERT_EQ(strings->entries.size(), 2u);
    // Id 7 comes before id 9 under type 6, although id 9 was added first.
    EXPECT_EQ(strings->entries[0].id, 7);
    ASSERT_EQ(strings->entries[1].entries.size(), 2u);
    // The languages under id 9 are sorted too: 0x407 with its 3 bytes, then 0x409 with its 4.
    EXPECT_EQ(strings->entries[1].entries[0].id, 0x407);
    EXPECT_EQ(strings->entries[1].entries[0].data, Bytes(3, 0x69));
    EXPECT_EQ(strings->entries[1].entries[1].data, Bytes(4, 0x6A));
}

TEST(ZampackPeResources, IconGroupIsReplacedAndEverythingElseStays) {
    // replaceModuleIcon rewrites this buffer in place, and readTree then parses the result.
    Bytes module = petest::buildModule(moduleResources(), kRelocations);
    const std::vector<IconImage> images =
        authorImages({petest::bitmapImage(16, 8, 0x41), petest::bitmapImage(32, 32, 0x42), petest::bitmapImage(48, 32, 0x43)});
    std::string error;
    ASSERT_TRUE(replaceModuleIcon(module, images, error)) << error;
    ResourceNode back = readTree(module);

    // Group 100 keeps its id; only its data and the images it lists change.
    const Bytes* group = dataOf(back, kResourceGroupIcon, 100);
    ASSERT_NE(group, nullptr);
    // The group data is a 6-byte header plus 14 bytes per image, so three images give 6 + 3 × 14 =
    // 48 bytes; byte 4 holds the image count.
    ASSERT_EQ(group->size(), 6u + 3 * 14);
    EXPECT_EQ((*group)[4], 3);
    for (size_t i = 0; i < 3; i++) {
        // Entry i starts at 6 + 14 × i. Its bytes 12 and 13 are the little-endian id of the icon
        // resource it names, which is then looked up with dataOf.
        const uint8_t* e = group->data() + 6 + 14 * i;
        const uint16_t id = uint16_t(e[12] | e[13] << 8);
        const Bytes* image = dataOf(back, kResourceIcon, id);
        ASSERT_NE(image, nullptr) << i;
        EXPECT_EQ(*image, images[i].data) << i;
        EXPECT_EQ(e[0], images[i].width);
        // Bytes 8 to 11 of the entry hold the byte size of the image it names.
        EXPECT_EQ(get32(*group, 6 + 14 * i + 8), images[i].data.size());
        // Ids 2 and 3 are still listed by group 200, so the new images must take other ids.
        EXPECT_NE(id, 2);  // still the other group's
        EXPECT_NE(id, 3);
    }
    // Image 1 belonged to group 100 alone and went; 2 and 3 belong to group 200.
    ASSERT_NE(dataOf(back, kResourceIcon, 2), nullptr);
    // The shared image and group 200 keep their exact bytes, so the rewrite neither reuses nor
    // renumbers anything another group points at.
    EXPECT_EQ(*dataOf(back, kResourceIcon, 2), Bytes(200, 0x02));
    EXPECT_EQ(*dataOf(back, kResourceIcon, 3), Bytes(100, 0x03));
    EXPECT_EQ(*dataOf(back, kResourceGroupIcon, 200), petest::iconGroup({{16, 2}, {48, 3}}));
    EXPECT_EQ(*dataOf(back, 2, 101), Bytes(1000, 0xBB));
    EXPECT_EQ(*dataOf(back, 16, 1), Bytes(80, 0x16));
    EXPECT_EQ(back.find(5)->entries[0].name, u"STARTDLG");
    // The group keeps its language.
    EXPECT_EQ(back.find(kResourceGroupIcon)->find(100)->entries[0].id, 0x409);
}

TEST(ZampackPeResources, GrowingResourcesMoveTheRelocationsAndFixTheHeaders) {
    // Both image sizes run the same checks. The placement check below accepts either outcome: the
    // resources still fit below the relocations, or the relocations move up.
    for (int side : {16, 128}) {
        SCOPED_TRACE(side);
        const Bytes original = petest::buildModule(moduleResources(), kRelocations);
        Bytes module = original;
        std::string error;
        ASSERT_TRUE(replaceModuleIcon(module, authorImages({petest::bitmapImage(side, 32, 0x55)}), error)) << error;
        PeImage pe;
        ASSERT_TRUE(pe.parse(module, error)) << error;
        // The built module has its resources at index 1 and its relocations at index 2, and every
        // check below relies on that order.
        const PeSection& resources = pe.sections()[1];
        const PeSection& relocations = pe.sections()[2];
        // The resource directory must describe the rewritten section exactly: the same RVA, and a
        // size equal to the section's virtual size.
        EXPECT_EQ(pe.directory(kDirectoryResource).rva, resources.virtualAddress);
        EXPECT_EQ(pe.directory(kDirectoryResource).size, resources.virtualSize);
        // The raw size is padded up to the file alignment, which is why it can only be at least
        // the virtual size.
        EXPECT_EQ(resources.rawSize % petest::kFileAlign, 0u);
        EXPECT_GE(resources.rawSize, resources.virtualSize);
        // The relocations follow in the file and, aligned, in memory; they
        // stay where they were as long as the resources fit below them.
        EXPECT_EQ(relocations.rawOffset, resources.rawOffset + resources.rawSize);
        EXPECT_EQ(relocations.virtualAddress % petest::kSectionAlign, 0u);
        EXPECT_GE(relocations.virtualAddress, resources.virtualAddress + resources.virtualSize);
        // The relocations were built at 3 × kSectionAlign. For example, resources starting at 2 ×
        // kSectionAlign with a virtual size of kSectionAlign + 1 end past that address, so the
        // relocations must go up to 4 × kSectionAlign.
        if (resources.virtualSize <= petest::kSectionAlign)
            EXPECT_EQ(relocations.virtualAddress, 3 * petest::kSectionAlign);
        else
            EXPECT_GT(relocations.virtualAddress, 3 * petest::kSectionAlign);
        // Directory 5 follows the relocations to wherever they now sit and keeps the exact byte
        // count of the table.
        EXPECT_EQ(pe.directory(5).rva, relocations.virtualAddress);
        EXPECT_EQ(pe.directory(5).size, uint32_t(kRelocations.size()));
        EXPECT_TRUE(std::equal(kRelocations.begin(), kRelocations.end(), module.begin() + relocations.rawOffset));
        // Nothing trails the last section: the file ends at the relocations' raw end.
        EXPECT_EQ(module.size(), size_t(relocations.rawOffset) + relocations.rawSize);
        // SizeOfImage is worked out again from the last section's end, rounded up to the section
        // alignment.
        EXPECT_EQ(get32(module, pe.sizeOfImageOffset()),
                  petest::alignTo(relocations.virtualAddress + relocations.virtualSize, petest::kSectionAlign));
        // Initialised data counts the new raw sizes; the code stays byte for byte.
        EXPECT_EQ(get32(module, pe.sizeOfInitializedDataOffset()),
                  resources.rawSize + relocations.rawSize);
        EXPECT_TRUE(std::equal(original.begin() + 0x200, original.begin() + 0x400, module.begin() + 0x200));
        // Only a nonzero checksum is required; its value is not checked.
        EXPECT_NE(get32(module, pe.checksumOffset()), 0u);
    }
}

TEST(ZampackPeResources, ModulesThatCannotBeRewrittenAreRefusedUnchanged) {
    const Bytes good = petest::buildModule(moduleResources(), kRelocations);
    // Copies the accepted module and applies one change, so each case differs from a valid image
    // in just that change.
    auto bent = [&](void (*change)(Bytes&)) {
        Bytes b = good;
        change(b);
        return b;
    };
    // Code and tree for the one case built by hand, where a .data section comes after the
    // resources. The tree is laid out for an RVA of 2 × kSectionAlign.
    const Bytes code(0x300, 0xCC);
    const Bytes tree = buildResourceTree(moduleResources(), 2 * petest::kSectionAlign);
    struct Case {
        const char* what;
        Bytes module;
        // A substring the error message must contain.
        const char* reason;
    } cases[] = {
        {"empty", {}, "no MZ header"},
        {"text", Bytes(200, 'x'), "no MZ header"},
        {"no PE header", bent([](Bytes& b) { b[0x40] = 'N'; }), "no PE header"},
        {"PE header beyond the end", bent([](Bytes& b) { petest::put32(b, 0x3C, 0x7FFFFFF0); }), "no PE header"},
        {"unknown optional header", bent([](Bytes& b) { petest::put16(b, petest::kOptional, 0x107); }), "magic"},
        {"no sections", bent([](Bytes& b) { petest::put16(b, petest::kPeOffset + 6, 0); }), "number of sections"},
        {"section table past the headers", bent([](Bytes& b) { petest::put16(b, petest::kPeOffset + 6, 90); }),
         "section table"},
        {"odd file alignment", bent([](Bytes& b) { petest::put32(b, petest::kOptional + 36, 0x300); }), "alignment"},
        {"section beyond the end", bent([](Bytes& b) { petest::put32(b, petest::kSectionTable + 40 + 16, 0x10000); }),
         "outside the file"},
        {"sections overlapping in memory",
         bent([](Bytes& b) { petest::put32(b, petest::kSectionTable + 80 + 12, 0x2000); }), "overlapping"},
        {"no resources", bent([](Bytes& b) { petest::put32(b, petest::kDirectories + 16, 0); }), "no resources"},
        {"signed", bent([](Bytes& b) { petest::put32(b, petest::kDirectories + 32, 0x1000); }), "signed already"},
        {"bytes after the last section", [&] {
             // A single byte after the last section's raw end is enough for the module to be
             // refused.
             Bytes b = good;
             b.push_back(0);
             return b;
         }(), "after its last section"},
        {"data follows the resources",
         petest::buildImage({{".text", code, 0x60000020}, {".rsrc", tree, 0x40000040}, {".data", Bytes(64, 1), 0xC0000040}},
                            1, -1),
         "section .data follows the resources"},
        {"a directory inside itself",
         bent([](Bytes& b) { petest::put32(b, 0x600 + 16 + 4, 0x80000000u); }), "contains itself"},
        {"resource data outside the image", [&] {
             Bytes b = good;
             // The first data entry comes after every directory and name;
             // find it through the first leaf the loader would reach.
             PeImage pe;
             std::string e;
             pe.parse(b, e);
             // Starts at the root directory at file offset 0x600. Each step reads the offset field
             // of the first entry, which comes right after the 16-byte directory header, clears
             // its high bit and adds the result to 0x600. After the three levels, at points to the
             // first data entry.
             size_t at = 0x600;
             for (int level = 0; level < 3; level++) {
                 const uint32_t target = get32(b, at + 16 + 4);
                 at = 0x600 + (target & 0x7FFFFFFFu);
             }
             // The first field of a data entry is the data's RVA; pointing it far past the image
             // must be refused.
             petest::put32(b, at, 0x7FFF0000);
             return b;
         }(), "outside the image"},
    };
    // Each case must fail, name its reason in the error, and leave the buffer exactly as it was
    // passed.
    for (const Case& c : cases) {
        Bytes module = c.module;
        std::string error;
        EXPECT_FALSE(replaceModuleIcon(module, authorImages({petest::bitmapImage(16, 32, 1)}), error)) << c.what;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
        EXPECT_EQ(module, c.module) << c.what;
    }
}

TEST(ZampackPeResources, DeepTreesAreRefused) {
    // A fourth level below a language.
    ResourceNode root;
    // findOrAdd on the language node adds a fourth level, and the leaf pushed under it makes the
    // tree four deep.
    ResourceNode& language = root.findOrAdd(3).findOrAdd(1).findOrAdd(0x409);
    language.entries.push_back(petest::leaf(1, Bytes(4, 0)));
    Bytes module = petest::buildModule(root, kRelocations);
    std::string error;
    EXPECT_FALSE(replaceModuleIcon(module, authorImages({petest::bitmapImage(16, 32, 1)}), error));
    EXPECT_NE(error.find("more than three levels"), std::string::npos) << error;
}
