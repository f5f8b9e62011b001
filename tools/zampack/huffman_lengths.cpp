#include "huffman_lengths.h"

#include <algorithm>
#include <vector>

namespace lzenc {

void buildCodeLengths(const uint32_t* freq, int n, int maxLength, uint8_t* lengths) {
    for (int i = 0; i < n; i++) lengths[i] = 0;
    std::vector<int> used;
    for (int i = 0; i < n; i++)
        if (freq[i] != 0) used.push_back(i);
    if (used.empty()) return;
    if (used.size() == 1) {
        lengths[used[0]] = 1;
        return;
    }
    // Plain Huffman by the two-queue method over symbols sorted by frequency.
    std::sort(used.begin(), used.end(), [&](int a, int b) {
        return freq[a] != freq[b] ? freq[a] < freq[b] : a < b;
    });
    const size_t leaves = used.size();
    std::vector<uint64_t> weight(2 * leaves);
    std::vector<int> parent(2 * leaves, -1);
    for (size_t i = 0; i < leaves; i++) weight[i] = freq[used[i]];
    size_t leaf = 0, node = leaves, made = leaves;
    auto takeSmallest = [&]() -> size_t {
        if (leaf < leaves && (node >= made || weight[leaf] <= weight[node])) return leaf++;
        return node++;
    };
    while (made < 2 * leaves - 1) {
        size_t a = takeSmallest();
        size_t b = takeSmallest();
        weight[made] = weight[a] + weight[b];
        parent[a] = parent[b] = int(made);
        made++;
    }
    std::vector<int> depth(2 * leaves, 0);
    for (size_t i = made - 1; i-- > 0;) depth[i] = depth[size_t(parent[i])] + 1;

    // Limit the lengths: clamp, then lengthen the deepest short-enough codes
    // (the rarest ones) until the Kraft sum fits again.
    std::vector<int> len(leaves);
    const uint64_t full = uint64_t(1) << maxLength;
    uint64_t kraft = 0;
    for (size_t i = 0; i < leaves; i++) {
        len[i] = std::min(depth[i], maxLength);
        kraft += uint64_t(1) << (maxLength - len[i]);
    }
    while (kraft > full) {
        // leaves are sorted by rising frequency: prefer the rarest of the longest.
        int best = -1;
        for (size_t i = 0; i < leaves; i++)
            if (len[i] < maxLength && (best < 0 || len[i] > len[size_t(best)])) best = int(i);
        kraft -= uint64_t(1) << (maxLength - len[size_t(best)] - 1);
        len[size_t(best)]++;
    }
    // Use up any slack that the lengthening left by shortening the commonest codes.
    for (size_t i = leaves; i-- > 0;) {
        while (len[i] > 1 && kraft + (uint64_t(1) << (maxLength - len[i])) <= full) {
            kraft += uint64_t(1) << (maxLength - len[i]);
            len[i]--;
        }
    }
    for (size_t i = 0; i < leaves; i++) lengths[used[i]] = uint8_t(len[i]);
}

void buildCanonicalCodes(const uint8_t* lengths, int n, uint16_t* codes) {
    uint32_t count[17] = {0};
    for (int i = 0; i < n; i++) count[lengths[i] & 15]++;
    count[0] = 0;
    uint32_t next[17] = {0};
    uint32_t code = 0;
    for (int len = 1; len <= 16; len++) {
        code = (code + count[len - 1]) << 1;
        next[len] = code;
    }
    for (int i = 0; i < n; i++) {
        int len = lengths[i] & 15;
        codes[i] = len ? uint16_t(next[len]++) : 0;
    }
}

}  // namespace lzenc
