#include "compressor.h"

#include <algorithm>

#include "bit_writer.h"
#include "filter_codes.h"
#include "filter_plan.h"
#include "lz_block_writer.h"
#include "lz_matcher.h"
#include "lz_optimal_parser.h"
#include "lz_tables.h"
#include "lz_token.h"
#include "ppm_route.h"

using namespace lzenc;

namespace {

constexpr size_t BlockTokens = 0x8000;  // tokens per block; each block keeps or replaces the tables

struct LevelSettings {
    int chainDepth;
    uint32_t niceLength;
    int lazySteps;     // 0 greedy, 1 look one byte ahead, 2 also two bytes
    bool hashInMatches;  // enter the positions inside matches into the chains
    bool optimal;        // price-based parse instead of greedy or lazy choices
};

constexpr LevelSettings levels[5] = {
    {4, 24, 0, false, false},
    {16, 48, 1, true, false},
    {48, 128, 1, true, false},
    {24, 96, 0, true, true},
    {128, 192, 0, true, true},
};

// A parse choice at one position with its coded form and rough bit cost.
struct Choice {
    TokenKind kind = TokLiteral;
    uint32_t length = 1;
    uint32_t distance = 0;
    uint16_t value = 0;
    int32_t score = 0;  // bits saved against literals (about 8 bits each)
};

int32_t bitsOfLength(uint32_t v) { return lz::lengthBits[lz::lengthSlot(v)]; }

}  // namespace

class CompressorState {
public:
    LzMatcher matcher;
    LzBlockWriter writer;
    OptimalParser optimal;
    DistanceState distances;
    // Filter definitions as the decoder numbers them.
    int definitionOf[8];
    uint32_t definitions = 0;
    uint32_t lastFilter = 0;
    std::vector<uint32_t> oldFilterLengths;
    std::vector<uint8_t> filterCode[8];

    void resetStream() {
        matcher.reset();
        writer.reset();
        distances = DistanceState();
        for (int& d : definitionOf) d = -1;
        definitions = 0;
        lastFilter = 0;
        oldFilterLengths.clear();
    }

    Choice choose(size_t pos, uint32_t maxLength) const;
    std::vector<uint8_t> filterRecord(const FilterBlock& block);
};

// The LZ state besides the history, as a fresh stream has it; a copy for
// the PPM route's trials.
struct LzSideCopy {
    LzBlockWriter writer;
    DistanceState distances;
    int definitionOf[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    uint32_t definitions = 0;
    uint32_t lastFilter = 0;
    std::vector<uint32_t> oldFilterLengths;
};

namespace {
template <class From, class To>
void copyLzSide(const From& from, To& to) {
    to.writer = from.writer;
    to.distances = from.distances;
    std::copy(from.definitionOf, from.definitionOf + 8, to.definitionOf);
    to.definitions = from.definitions;
    to.lastFilter = from.lastFilter;
    to.oldFilterLengths = from.oldFilterLengths;
}
}  // namespace

namespace {

// Numbers in filter records: 2-bit class then 4, 8, 16 or 32 bits.
void putNumber(StreamBitWriter& w, uint32_t v) {
    if (v < 16) {
        w.put(0, 2);
        w.put(v, 4);
    } else if (v < 256) {
        w.put(1, 2);
        w.put(v, 8);
    } else if (v < 0x10000) {
        w.put(2, 2);
        w.put(v, 16);
    } else {
        w.put(3, 2);
        w.put(v >> 16, 16);
        w.put(v & 0xFFFF, 16);
    }
}

}  // namespace

std::vector<uint8_t> CompressorState::filterRecord(const FilterBlock& block) {
    int k = definitionOf[block.number];
    const bool isNew = k < 0;
    if (isNew) k = int(definitions);
    std::vector<uint8_t> body;
    StreamBitWriter w(body);
    uint8_t first = 0;
    if (uint32_t(k) != lastFilter) {
        first |= 0x80;
        putNumber(w, uint32_t(k) + 1);
    }
    putNumber(w, 0);  // the block starts at the next decoded byte
    if (isNew || oldFilterLengths[size_t(k)] != block.length) {
        first |= 0x20;
        putNumber(w, block.length);
    }
    if (block.number != StdFilterE8 && block.number != StdFilterE8E9) {
        first |= 0x10;
        w.put(1, 7);  // R0 only
        putNumber(w, block.r0);
    }
    if (isNew) {
        std::vector<uint8_t>& code = filterCode[block.number];
        if (code.empty()) standardFilterCode(block.number, code);
        putNumber(w, uint32_t(code.size()));
        for (uint8_t b : code) w.put(b, 8);
    }
    w.alignByte();

    std::vector<uint8_t> record;
    const size_t n = body.size();
    if (n <= 6) {
        record.push_back(uint8_t(first | (n - 1)));
    } else if (n <= 262) {
        record.push_back(uint8_t(first | 6));
        record.push_back(uint8_t(n - 7));
    } else {
        record.push_back(uint8_t(first | 7));
        record.push_back(uint8_t(n >> 8));
        record.push_back(uint8_t(n));
    }
    record.insert(record.end(), body.begin(), body.end());

    lastFilter = uint32_t(k);
    if (isNew) {
        definitionOf[block.number] = k;
        definitions++;
        oldFilterLengths.push_back(block.length);
    }
    oldFilterLengths[size_t(k)] = block.length;
    return record;
}

Choice CompressorState::choose(size_t pos, uint32_t maxLength) const {
    Choice best;
    if (maxLength < 2) return best;
    const DistanceState& ds = distances;
    auto consider = [&](const Choice& c) {
        if (c.score > best.score) best = c;
    };
    // Old distances first: they cost no distance bits.
    for (int i = 0; i < 4; i++) {
        uint32_t d = ds.oldDistances[i];
        uint32_t len = matcher.matchLength(pos, d, std::min<uint32_t>(maxLength, 257));
        if (len < 2) continue;
        Choice c;
        c.length = len;
        c.distance = d;
        if (d == ds.lastDistance && len == ds.lastLength) {
            c.kind = TokRepeatLast;
            c.score = int32_t(8 * len) - 5;
        } else {
            c.kind = TokRepeatOld;
            c.value = uint16_t(i);
            c.score = int32_t(8 * len) - 7 - i - bitsOfLength(len - 2) - 2;
        }
        consider(c);
        // A shorter run at the last match's length may code as 258 alone.
        if (ds.lastDistance == d && ds.lastLength >= 2 && ds.lastLength < len) {
            Choice r;
            r.kind = TokRepeatLast;
            r.length = ds.lastLength;
            r.distance = d;
            r.score = int32_t(8 * r.length) - 5;
            consider(r);
        }
    }
    MatchCandidate m = matcher.longestMatch(pos, maxLength);
    if (m.length >= 3) {
        uint32_t len = std::min(m.length, 258 + lz::lengthBonus(m.distance));
        Choice c;
        c.kind = TokNewMatch;
        c.length = len;
        c.distance = m.distance;
        int slot = lz::distanceSlot(m.distance - 1);
        c.score = int32_t(8 * len) - 8 - bitsOfLength(len - 3 - lz::lengthBonus(m.distance)) - 5 -
                  int32_t(lz::distanceBits(slot));
        if (c.distance == ds.lastDistance && c.length == ds.lastLength) {
            c.kind = TokRepeatLast;
            c.score = int32_t(8 * len) - 5;
        }
        consider(c);
    }
    if (best.score < 8) {
        uint32_t d = matcher.nearPair(pos);
        if (d != 0) {
            Choice c;
            c.kind = TokShort;
            c.length = 2;
            c.distance = d;
            c.score = 16 - 8 - lz::shortDistanceBits[d <= 4 ? 0 : 7];
            consider(c);
        }
    }
    return best;
}

Compressor::Compressor(const CompressOptions& options) : options_(options), state_(nullptr) {
    if (options_.level < 1) options_.level = 1;
    if (options_.level > 5) options_.level = 5;
    if (!options_.lzOnly && (options_.ppm.force || options_.level >= 4)) ppm_ = new PpmRoute(options_.ppm, options_.filter);
}

Compressor::~Compressor() {
    delete ppm_;
    delete savedSide_;
    delete state_;
}

namespace {

// The coding of one file: the tokens and filter records of the block being
// built, written out whenever a block is full.
class FileEncoder {
public:
    FileEncoder(CompressorState& state, const LevelSettings& level, std::vector<uint8_t>& out)
        : st_(state), lv_(level), bits_(out) {
        tokens_.reserve(BlockTokens + 16);
    }

    // Codes the (filtered) bytes src of one file; blocks: where filter
    // records go.
    void encode(const uint8_t* src, size_t size, const std::vector<FilterBlock>& blocks) {
        blocks_ = &blocks;
        for (size_t done = 0; done < size;) {
            const size_t base = st_.matcher.append(src + done, size - done);
            const size_t chunk = st_.matcher.size() - base;
            encodeChunk(base, done, chunk);
            done += chunk;
        }
        st_.writer.writeBlock(bits_, tokens_, records_, true);
    }

private:
    // One piece of the file that the match finder's history took in: file
    // offsets done..done + chunk at history positions base...
    void encodeChunk(size_t base, size_t done, size_t chunk) {
        const std::vector<FilterBlock>& blocks = *blocks_;
        auto at = [&](size_t fileOffset) { return base + (fileOffset - done); };
        size_t pos = base;
        const size_t end = base + chunk;
        while (pos < end) {
            if (nextBlock_ < blocks.size() && at(blocks[nextBlock_].start) == pos) placeFilterRecord();
            // Matches stop where the next filter block starts: its record must
            // be decoded exactly when the output reaches the block.
            size_t limit = end;
            if (nextBlock_ < blocks.size() && blocks[nextBlock_].start < done + chunk)
                limit = at(blocks[nextBlock_].start);
            pos = lv_.optimal ? parseOptimal(pos, limit) : parseGreedy(pos, limit);
        }
    }

    void placeFilterRecord() {
        Token t{};
        t.kind = TokFilter;
        t.value = uint16_t(records_.size());
        records_.push_back(st_.filterRecord((*blocks_)[nextBlock_]));
        tokens_.push_back(t);
        nextBlock_++;
    }

    // Price-based parse of pos..limit; returns the position after it.
    size_t parseOptimal(size_t pos, size_t limit) {
        steps_.clear();
        st_.optimal.setPrices(st_.writer.currentLengths());
        st_.optimal.parse(st_.matcher, pos, limit, st_.distances, lv_.niceLength, steps_);
        for (const ParseStep& step : steps_) {
            Choice c;
            c.length = step.length;
            c.distance = step.distance;
            if (step.distance == 0 || !codeForMatch(step.length, step.distance, st_.distances, c.kind, c.value)) {
                // Not codable (never expected): the bytes go as literals.
                for (uint32_t k = 0; k < step.length; k++) emit(Choice(), pos + k);
            } else {
                emit(c, pos);
            }
            pos += step.length;
            flushFullBlock();
        }
        return pos;
    }

    // One greedy step with lazy matching at pos; returns the position after it.
    size_t parseGreedy(size_t pos, size_t limit) {
        auto maxAt = [&](size_t p) { return uint32_t(std::min<size_t>(LzMatcher::MaxLength, limit - p)); };
        st_.matcher.insertUpTo(pos);
        Choice c = st_.choose(pos, maxAt(pos));
        if (c.kind != TokLiteral && c.score <= 0) c = Choice();
        // Lazy matching: while the match one byte later is worth more, take a
        // literal instead; the deepest levels also try two bytes on.
        while (lv_.lazySteps > 0 && c.kind != TokLiteral && c.length < lv_.niceLength && pos + 1 < limit &&
               tokens_.size() < BlockTokens) {
            st_.matcher.insertUpTo(pos + 1);
            Choice next = st_.choose(pos + 1, maxAt(pos + 1));
            if (next.kind != TokLiteral && next.score > c.score) {
                emit(Choice(), pos);
                pos++;
                c = next;
                continue;
            }
            if (lv_.lazySteps < 2 || pos + 2 >= limit) break;
            st_.matcher.insertUpTo(pos + 2);
            Choice after = st_.choose(pos + 2, maxAt(pos + 2));
            if (after.kind == TokLiteral || after.score <= c.score + 8) break;
            emit(Choice(), pos);
            emit(Choice(), pos + 1);
            pos += 2;
            c = after;
        }
        emit(c, pos);
        pos += c.length;
        if (!lv_.hashInMatches && c.length > 8) st_.matcher.skipTo(pos - 2);
        flushFullBlock();
        return pos;
    }

    void emit(const Choice& c, size_t pos) {
        Token t{};
        t.kind = c.kind;
        t.length = c.length;
        t.distance = c.distance;
        t.value = c.value;
        if (c.kind == TokLiteral) t.value = st_.matcher.data()[pos];
        applyToken(st_.distances, c.kind, c.value, c.length, c.distance);
        tokens_.push_back(t);
    }

    void flushFullBlock() {
        if (tokens_.size() < BlockTokens) return;
        st_.writer.writeBlock(bits_, tokens_, records_, false);
        tokens_.clear();
        records_.clear();
    }

    CompressorState& st_;
    const LevelSettings& lv_;
    StreamBitWriter bits_;
    std::vector<Token> tokens_;
    std::vector<std::vector<uint8_t>> records_;
    std::vector<ParseStep> steps_;
    const std::vector<FilterBlock>* blocks_ = nullptr;
    size_t nextBlock_ = 0;
};

}  // namespace

bool Compressor::compressFile(const uint8_t* data, size_t size, bool solidContinue,
                              std::vector<uint8_t>& packed) {
    if (state_ == nullptr) {
        state_ = new CompressorState();
        state_->resetStream();
    }
    if (ppm_ != nullptr && !lzOnly_) return ppm_->compressFile(*this, data, size, solidContinue, packed);
    CompressorState& st = *state_;
    const LevelSettings& lv = levels[options_.level - 1];
    st.matcher.setEffort(lv.chainDepth, lv.niceLength);
    if (!solidContinue) st.resetStream();

    std::vector<FilterBlock> blocks;
    planFilters(data, size, options_.filter, blocks);
    std::vector<uint8_t> filtered;
    const uint8_t* src = data;
    if (!blocks.empty()) {
        applyFilters(data, size, blocks, filtered);
        src = filtered.data();
    }

    std::vector<uint8_t> out;
    FileEncoder(st, lv, out).encode(src, size, blocks);

    if (!solidContinue && out.size() >= size) {
        // Stored instead: the decoder will not see this file, so neither may the state.
        st.resetStream();
        return false;
    }
    packed.insert(packed.end(), out.begin(), out.end());
    return true;
}

bool Compressor::compressLz(const uint8_t* data, size_t size, bool solidContinue, std::vector<uint8_t>& packed) {
    lzOnly_ = true;
    bool packedIt = compressFile(data, size, solidContinue, packed);
    lzOnly_ = false;
    return packedIt;
}

void Compressor::saveLzSide() {
    if (savedSide_ == nullptr) savedSide_ = new LzSideCopy();
    copyLzSide(*state_, *savedSide_);
}

void Compressor::restoreLzSide() { copyLzSide(*savedSide_, *state_); }

void Compressor::resetLzSide() { copyLzSide(LzSideCopy(), *state_); }

void Compressor::resetLzStream() { state_->resetStream(); }

void Compressor::addLzHistory(const uint8_t* data, size_t size) {
    for (size_t done = 0; done < size;) {
        const size_t base = state_->matcher.append(data + done, size - done);
        done += state_->matcher.size() - base;
        state_->matcher.insertUpTo(state_->matcher.size());
    }
}

const uint8_t* Compressor::lzTables() const { return state_->writer.currentLengths(); }

void Compressor::forgetLzTables() { state_->writer.forgetTables(); }
