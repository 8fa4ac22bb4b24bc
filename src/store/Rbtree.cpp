/*
 * Keeps fixed-size blocks in key order in a red-black tree whose comparison and tie rule come from
 * a subclass. Blocks come in singly through Merge, which searches and then inserts or overwrites,
 * or in bulk into an empty tree, where BuildFrom sorts pointers, folds equal keys and hangs
 * balanced nodes over the blocks where they lie. Loading cuts off a partial last block before
 * merging; saving walks the tree into a writer and commits at the end. After a bulk fill the nodes
 * point into the input buffer, so it must stay in place while the tree is used.
 */
#include "store/Rbtree.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <numeric>

#include "foundation/ClassErrorLog.h"
#include "platform/RunHooks.h"
#include "store/RbtreeFileIO.h"

namespace {
constexpr std::size_t NodesPerChunk = 4096;
}

TRbtree::TRbtree(std::size_t blockSize, char fill) : FBlockSize(blockSize), FBlank(blockSize, fill)
{
    // Head and sentinel point at the blank block itself, so a subclass constructor's
    // change of the blank reaches them too.
    FHead.Data = FBlank.data();
    FSentinel.Data = FBlank.data();
    FHead.Left = FHead.Right = &FSentinel;
    // The sentinel links to itself, so Insert can read the colours of a node's children even when
    // that node is the sentinel, without a null test.
    FSentinel.Left = FSentinel.Right = &FSentinel;
}

TRbtree::~TRbtree() = default;

char* TRbtree::NewBlock()
{
    if (FBlocksLeft == 0) {
        FBlockChunks.emplace_back(new char[FBlockSize * NodesPerChunk]);
        FBlocksLeft = NodesPerChunk;
    }
    // The count left gives the offset: 4096 left is block 0 of the chunk, 4095 left is block 1.
    // Chunks stay where they are when the vector grows, so handed-out addresses hold.
    return FBlockChunks.back().get() + FBlockSize * (NodesPerChunk - FBlocksLeft--);
}

TNode* TRbtree::AllocNode()
{
    // The pool is raw memory, hence the placement new. BuildFrom sizes it to the nodes it builds,
    // so nodes merged later come from the chunks below.
    if (FPoolLeft) {
        --FPoolLeft;
        TNode* n = new (FPool++) TNode;
        n->Left = n->Right = &FSentinel;
        return n;
    }
    if (FNodesLeft == 0) {
        FNodeChunks.emplace_back(new TNode[NodesPerChunk]);
        FNodesLeft = NodesPerChunk;
    }
    TNode* n = &FNodeChunks.back()[NodesPerChunk - FNodesLeft--];
    n->Left = n->Right = &FSentinel;
    n->Red = false;
    return n;
}

TNode* TRbtree::NewNode()
{
    TNode* n = AllocNode();
    n->Data = NewBlock();
    NewData(n->Data);
    return n;
}

void TRbtree::CopyData(char* target, const char* source) const
{
    std::memcpy(target, source, FBlockSize);
}

bool TRbtree::OrderKey(const char*, TOrderKey&) const
{
    return false;
}

int TRbtree::CompareDate(const char*, const char*) const
{
    return 0;
}

void TRbtree::NewData(char* block) const
{
    std::memcpy(block, FBlank.data(), FBlockSize);
}

void TRbtree::VisitNode(TNode*) {}
void TRbtree::CollectNode(TNode*) {}

void TRbtree::VisitAll()
{
    // A pointer to a virtual member still dispatches on the object, so a subclass's VisitNode is
    // the one that runs.
    Walk(Root(), &TRbtree::VisitNode);
}

int TRbtree::CompareNodes(const TNode* v, const TNode* x) const
{
    // The head is known by its address and its block is not compared. The answer 1 sends every
    // descent to its right link, which is why the root hangs there.
    return x == &FHead ? 1 : Compare(v->Data, x->Data);
}

// A miss gives the sentinel, not null. Its Data is the blank block, so callers must test for the
// sentinel before they take the result as a match.
TNode* TRbtree::Search(const char* key)
{
    TNode* x = FHead.Right;
    while (x != &FSentinel) {
        int c = Compare(key, x->Data);
        if (c == 0) return x;
        x = c < 0 ? x->Left : x->Right;
    }
    return x;
}

// Lifts the grandchild of y on v's search path over the child and returns it; colours are left to
// Split. With v 5, y the head, child 10 and grandchild 7, node 10 takes 7's right subtree as its
// left, 7 takes 10 as its right child, and the head's right link becomes 7.
TNode* TRbtree::Rotate(const TNode* v, TNode* y)
{
    TNode* c = CompareNodes(v, y) < 0 ? y->Left : y->Right;
    TNode* gc;
    if (CompareNodes(v, c) < 0) {
        gc = c->Left;
        c->Left = gc->Right;
        gc->Right = c;
    } else {
        gc = c->Right;
        c->Right = gc->Left;
        gc->Left = c;
    }
    if (CompareNodes(v, y) < 0)
        y->Left = gc;
    else
        y->Right = gc;
    return gc;
}

// Makes x_ red and its children black, which leaves the black count of the paths through it
// unchanged, then repairs a red parent with one or two rotations.
void TRbtree::Split(const TNode* v)
{
    x_->Red = true;
    x_->Left->Red = false;
    x_->Right->Red = false;
    if (p_->Red) {
        g_->Red = true;
        // A bend in the path is straightened first. With 10 over a red 5 and a new 7, the path
        // goes left then right: 7 is lifted over 5, then over 10, and ends black with red children
        // 5 and 10.
        if ((CompareNodes(v, g_) < 0) != (CompareNodes(v, p_) < 0)) p_ = Rotate(v, g_);
        x_ = Rotate(v, gg_);
        x_->Red = false;
    }
    FSentinel.Red = false; // the flips may colour the shared sentinel
}

// Splits nodes with two red children on the way down, so linking v at the bottom needs no climb
// back up and nodes need no parent link. The four cursors trail the descent because Split rewrites
// links up to gg_.
TNode* TRbtree::Insert(TNode* v)
{
    x_ = p_ = g_ = &FHead;
    while (x_ != &FSentinel) {
        gg_ = g_;
        g_ = p_;
        p_ = x_;
        x_ = CompareNodes(v, x_) < 0 ? x_->Left : x_->Right;
        if (x_->Left->Red && x_->Right->Red) Split(v);
    }
    x_ = v;
    v->Red = true;
    v->Left = v->Right = &FSentinel;
    if (CompareNodes(v, p_) < 0)
        p_->Left = v;
    else
        p_->Right = v;
    Split(v);
    // Split may leave the root red. Making it black adds one black node to every path alike, so
    // the balance holds.
    FHead.Right->Red = false;
    FHead.Red = false;
    ++FCount;
    return v;
}

void TRbtree::Walk(TNode* node, TWalkCallback callback)
{
    // Recursion depth is bounded by the height, about 2 log2(n).
    while (node != &FSentinel) {
        Walk(node->Left, callback);
        (this->*callback)(node);
        node = node->Right;
    }
}

// Recounts any subtree by visiting its nodes, whereas Count just reads the running total.
std::size_t TRbtree::CountNodes(const TNode* node) const
{
    std::size_t n = 0;
    while (node != &FSentinel) {
        n += CountNodes(node->Left) + 1;
        node = node->Right;
    }
    return n;
}

TNode* TRbtree::Merge(const char* candidate)
{
    TNode* found = Search(candidate);
    if (found == &FSentinel) {
        if (!FFresh) FFresh = NewNode();
        TNode* node = FFresh;
        FFresh = nullptr;
        // The block must be filled before Insert, which finds the node's place by comparing
        // node->Data.
        CopyData(node->Data, candidate);
        return Insert(node);
    }
    // The test is for exactly -1, so another negative result keeps the stored block. The overwrite
    // leaves the links alone, which is sound because both blocks have the same key.
    if (CompareDate(found->Data, candidate) == -1) CopyData(found->Data, candidate);
    return found;
}

TNode* TRbtree::BuildBalanced(char** items, std::size_t n, int depth, int redDepth)
{
    if (n == 0) return &FSentinel;
    // Takes the lower middle, so the two sides differ by at most one: 6 items give mid 2, with 2
    // on the left and 3 on the right. That keeps all levels but the last full, as the colouring
    // needs.
    std::size_t mid = (n - 1) / 2;
    TNode* node = AllocNode();
    node->Data = items[mid];
    node->Left = BuildBalanced(items, mid, depth + 1, redDepth);
    node->Right = BuildBalanced(items + mid + 1, n - mid - 1, depth + 1, redDepth);
    // Only the incomplete last level is red: every path then counts the same blacks.
    node->Red = depth == redDepth;
    return node;
}

void TRbtree::MergeAll(std::vector<char>&& blocks)
{
    const std::size_t n = blocks.size() / FBlockSize;
    // Order is not tracked on the one-by-one path, so the flag stays false there even if the
    // blocks were sorted.
    FMergedInOrder = false;
    if (FCount != 0) {
        for (std::size_t i = 0; i < n; ++i)
            Merge(blocks.data() + i * FBlockSize);
        return;
    }
    // When FSlabs grows, its inner vectors are moved and keep their heap buffers, so the Data
    // pointers of earlier nodes stay valid.
    FSlabs.push_back(std::move(blocks));
    BuildFrom(FSlabs.back().data(), n);
}

void TRbtree::MergeAllKept(char* blocks, std::size_t bytes)
{
    const std::size_t n = bytes / FBlockSize;
    FMergedInOrder = false;
    if (FCount != 0) {
        for (std::size_t i = 0; i < n; ++i)
            Merge(blocks + i * FBlockSize);
        return;
    }
    BuildFrom(blocks, n);
}

namespace {

// Holds the key beside the block's address, so most comparisons in the sort need not read the
// block.
struct TKeyed
{
    TOrderKey Key;
    char* Item;
};

bool KeyLess(const TOrderKey& a, const TOrderKey& b)
{
    return a.High != b.High ? a.High < b.High : a.Low < b.Low;
}

bool KeySame(const TOrderKey& a, const TOrderKey& b)
{
    return a.High == b.High && a.Low == b.Low;
}

} // namespace

bool TRbtree::OrderPrefix(const char*, TOrderKey&) const
{
    return false;
}

std::size_t TRbtree::SortScratch(std::size_t n)
{
    return n * sizeof(TKeyed);
}

std::size_t TRbtree::SortItems(char** items, std::size_t n, char* scratch, bool& inOrder) const
{
    TOrderKey probe;
    // The first item is a probe for whether the subclass has such a key. SortByKeys ignores the
    // later return values, so a subclass must give the same answer for all its blocks.
    if (n > 1 && OrderKey(items[0], probe)) return SortByKeys<true>(items, n, scratch, inOrder);
    if (n > 1 && OrderPrefix(items[0], probe)) return SortByKeys<false>(items, n, scratch, inOrder);
    return SortByCompare(items, n, inOrder);
}

std::size_t TRbtree::SortByCompare(char** items, std::size_t n, bool& inOrder) const
{
    inOrder = true;
    for (std::size_t i = 1; i < n && inOrder; ++i)
        inOrder = Compare(items[i - 1], items[i]) < 0;
    if (inOrder) return n;
    // Pointers grow with the file position, so they break ties in file order and the
    // fold below meets equal keys as the merge step would.
    std::sort(items, items + n, [this](const char* a, const char* b) {
        int c = Compare(a, b);
        return c < 0 || (c == 0 && a < b);
    });
    std::size_t out = 0;
    // Equal keys are now neighbours, so checking the last survivor is enough. For one key dated 5,
    // 7, 7, the first 7 replaces the 5 and the second, being no newer, is dropped.
    for (std::size_t i = 0; i < n; ++i) {
        if (out > 0 && Compare(items[out - 1], items[i]) == 0) {
            if (CompareDate(items[out - 1], items[i]) == -1) items[out - 1] = items[i];
        } else {
            items[out++] = items[i];
        }
    }
    return out;
}

template <bool Exact>
std::size_t TRbtree::SortByKeys(char** items, std::size_t n, char* scratch, bool& inOrder) const
{
    // The same sort and fold as SortByCompare, on keys worked out once per block; a key
    // of the first bytes only leaves equal keys to Compare.
    std::unique_ptr<char[]> own;
    if (!scratch) {
        own.reset(new char[SortScratch(n)]);
        scratch = own.get();
    }
    auto* keyed = reinterpret_cast<TKeyed*>(scratch);
    for (std::size_t i = 0; i < n; ++i) {
        if constexpr (Exact)
            OrderKey(items[i], keyed[i].Key);
        else
            OrderPrefix(items[i], keyed[i].Key);
        keyed[i].Item = items[i];
    }
    auto order = [this](const TKeyed& a, const TKeyed& b) {
        if (KeyLess(a.Key, b.Key)) return -1;
        if (KeyLess(b.Key, a.Key)) return 1;
        return Exact ? 0 : Compare(a.Item, b.Item);
    };
    inOrder = true;
    for (std::size_t i = 1; i < n && inOrder; ++i)
        inOrder = order(keyed[i - 1], keyed[i]) < 0;
    if (inOrder) return n;
    std::sort(keyed, keyed + n, [&](const TKeyed& a, const TKeyed& b) {
        int c = order(a, b);
        return c < 0 || (c == 0 && a.Item < b.Item);
    });
    std::size_t out = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (out > 0 && KeySame(keyed[out - 1].Key, keyed[i].Key) &&
            (Exact || Compare(keyed[out - 1].Item, keyed[i].Item) == 0)) {
            // Just the pointer is exchanged, since KeySame has shown that the key beside it fits
            // both blocks.
            if (CompareDate(keyed[out - 1].Item, keyed[i].Item) == -1) keyed[out - 1].Item = keyed[i].Item;
        } else {
            keyed[out++] = keyed[i];
        }
    }
    for (std::size_t i = 0; i < out; ++i)
        items[i] = keyed[i].Item;
    return out;
}

// Overwrites the root and the count, so it must be called on an empty tree alone.
void TRbtree::BuildFrom(char* base, std::size_t n)
{
    const std::size_t bs = FBlockSize;

    // A run over many files keeps the order and the nodes in its buffers rather than
    // faulting in fresh memory for every file.
    std::vector<char*> own;
    char** items;
    char* scratch = nullptr;
    if (FSortBuffers) {
        TSortBuffer& work = FSortBuffers->Work;
        // One buffer holds the n pointers first and the sort's scratch behind them. It is reserved
        // in one go before either address is taken.
        work.Reserve(n * sizeof(char*) + SortScratch(n));
        items = reinterpret_cast<char**>(work.Data());
        scratch = work.Data() + n * sizeof(char*);
    } else {
        own.resize(n);
        items = own.data();
    }
    for (std::size_t i = 0; i < n; ++i)
        items[i] = base + i * bs;
    bool inOrder = true;
    const std::size_t m = SortItems(items, n, scratch, inOrder);
    FMergedInOrder = inOrder;
    if (FSortBuffers && m) {
        FSortBuffers->Nodes.Reserve(m * sizeof(TNode));
        FPool = reinterpret_cast<TNode*>(FSortBuffers->Nodes.Data());
        FPoolLeft = m;
    }
    int height = 0;
    // For m 6 the levels hold 1, 3, then 7 nodes, so height ends at 2 and the three nodes on that
    // level become red. For m 7 the last level is full, and a red depth of -1 matches no level,
    // leaving all nodes black.
    while ((std::size_t(1) << (height + 1)) - 1 < m)
        ++height; // levels 0..height hold m nodes
    bool perfect = ((m + 1) & m) == 0;
    FHead.Right = BuildBalanced(items, m, 0, perfect ? -1 : height);
    if (m) FHead.Right->Red = false;
    FCount = m;
}

std::size_t TRbtree::SortBlocks(char* blocks, std::size_t bytes, TSortBuffer& work) const
{
    const std::size_t n = bytes / FBlockSize;
    work.Reserve(n * sizeof(char*) + SortScratch(n));
    char** items = reinterpret_cast<char**>(work.Data());
    for (std::size_t i = 0; i < n; ++i)
        items[i] = blocks + i * FBlockSize;
    bool inOrder = true;
    return SortItems(items, n, work.Data() + n * sizeof(char*), inOrder);
}

char* const* TRbtree::Items(const TSortBuffer& work)
{
    return reinterpret_cast<char* const*>(work.Data());
}

void TRbtree::SaveBlocks(const std::string& path, char* const* items, std::size_t count, TSortBuffer* output) const
{
    TReplacingWriter out(path, std::string(), output);
    for (std::size_t i = 0; i < count; ++i)
        out.Write(items[i], FBlockSize);
    out.Commit();
}

void TRbtree::LogPartialTail(const std::string& path, std::uint64_t bytes) const
{
    std::string line =
        ClassName() + ": " + path + " の末尾の不完全なレコード (" + std::to_string(bytes) + " バイト) を除きました";
    if (FHooks) FHooks->Log(line);
    if (ErrorLog) ErrorLog->WriteLog(line);
}

void TRbtree::LoadFile(const std::string& path)
{
    if (FSortBuffers) {
        TSortBuffer& file = FSortBuffers->File;
        file.ReadFile(path);
        const std::size_t tail = file.Size() % FBlockSize;
        if (tail) LogPartialTail(path, tail);
        MergeAllKept(file.Data(), file.Size() - tail);
        // Must follow the merge, which sets the flag itself. A file with a cut tail differs from
        // its tree even when its whole records were in order.
        if (tail) FMergedInOrder = false;
        return;
    }
    std::vector<char> buf;
    ReadWholeFile(path, buf);
    std::size_t tail = buf.size() % FBlockSize;
    if (tail) {
        LogPartialTail(path, tail);
        buf.resize(buf.size() - tail);
    }
    MergeAll(std::move(buf));
    if (tail) FMergedInOrder = false;
}

void TRbtree::WriteNode(TNode* node)
{
    if (FOutput) FOutput->Write(node->Data, FBlockSize);
}

void TRbtree::SaveFile(const std::string& path)
{
    TReplacingWriter out(path, std::string(), FSortBuffers ? &FSortBuffers->Output : nullptr);
    FOutput = &out;
    try {
        Walk(Root(), &TRbtree::WriteNode);
    } catch (...) {
        // FOutput points at a local writer, so it is cleared on both ways out; WriteNode does
        // nothing while it is null.
        FOutput = nullptr;
        throw;
    }
    FOutput = nullptr;
    out.Commit();
}
