#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct TRunHooks;
class TReplacingWriter;
class TSortBuffer;
struct TSortBuffers;

// A key whose unsigned order (High, then Low) is the order of a tree's Compare.
struct TOrderKey
{
    std::uint64_t High = 0;
    std::uint64_t Low = 0;
};

// One element of a tree: its links, colour and fixed-size data block. Nodes and
// blocks live in the tree's arenas and die with the tree.
struct TNode
{
    TNode* Left = nullptr;
    TNode* Right = nullptr;
    char* Data = nullptr;
    bool Red = false;
};

// An ordered set of fixed-size data blocks: a top-down red-black tree over a head
// node and one shared sentinel. Subclasses give the block size, the blank block, the
// key order, the rule that settles two blocks of equal key, and how the tree is
// filled from a file and written back.
//
// Unlike a plain binary search tree the head sorts before every key, so no key is
// lost whatever the blank block holds. Trees only grow: nodes are never removed.
class TRbtree
{
public:
    using TWalkCallback = void (TRbtree::*)(TNode*);

    // blockSize: bytes of one data block; fill: the byte of the blank block (a
    // subclass may change single bytes of it in its constructor, see BlankData).
    TRbtree(std::size_t blockSize, char fill);
    virtual ~TRbtree();
    TRbtree(const TRbtree&) = delete;
    TRbtree& operator=(const TRbtree&) = delete;

    std::size_t BlockSize() const { return FBlockSize; }
    TNode* Root() const { return FHead.Right; }
    // The node that stands for every empty link; its block is blank.
    TNode* Sentinel() { return &FSentinel; }
    const TNode* Sentinel() const { return &FSentinel; }
    bool IsSentinel(const TNode* node) const { return node == &FSentinel; }
    // Number of nodes in the tree.
    std::size_t Count() const { return FCount; }

    // A fresh node, not yet in the tree, holding a blank block.
    TNode* NewNode();
    // The node whose key equals that of the block (or the key node), or the sentinel.
    TNode* Search(const char* key);
    TNode* Search(const TNode* key) { return Search(key->Data); }
    // Links a node into the tree without a duplicate test (equal keys go right).
    TNode* Insert(TNode* node);
    // Visits the subtree in ascending order.
    void Walk(TNode* node, TWalkCallback callback);
    std::size_t CountNodes(const TNode* node) const;

    // The merge step: a new key is inserted; a known key takes the candidate's block
    // when CompareDate(stored, candidate) is -1. Gives the node that holds the key.
    TNode* Merge(const char* candidate);
    // The merge step over many candidates at once, in file order (count blocks laid
    // end to end). Into an empty tree this sorts instead of searching per candidate,
    // with the same survivors; the tree takes the buffer over.
    void MergeAll(std::vector<char>&& blocks);
    // The same over blocks the caller keeps alive as long as the tree (which may change
    // them) instead of handing them over.
    void MergeAllKept(char* blocks, std::size_t bytes);
    // The merge step's survivors without the tree, for a caller that only writes them
    // out: the blocks (laid end to end, kept alive by the caller) in key order, equal
    // keys folded as MergeAll into an empty tree folds them. work holds the result, the
    // survivors' addresses from its start (Items); gives their number.
    std::size_t SortBlocks(char* blocks, std::size_t bytes, TSortBuffer& work) const;
    static char* const* Items(const TSortBuffer& work);
    // Writes those blocks as they stand to a temporary file beside path and renames it
    // over path, as SaveFile does with a tree of the same blocks. output: the write
    // buffer to use, or null.
    void SaveBlocks(const std::string& path, char* const* items, std::size_t count, TSortBuffer* output) const;
    // True when the last MergeAll into an empty tree met its blocks already in
    // strictly ascending order, so nothing moved and nothing was merged away.
    bool MergedInOrder() const { return FMergedInOrder; }

    // The operations a subclass supplies, in slot order.
    virtual int Compare(const char* a, const char* b) const = 0;
    virtual void CopyData(char* target, const char* source) const;
    // The block's key as a TOrderKey, for kinds whose order fits one: a tree filled at
    // once sorts these instead of calling Compare. Default: false (no such key).
    virtual bool OrderKey(const char* block, TOrderKey& key) const;
    // For kinds whose order is too long for one key: a key made of the block's first
    // bytes, whose order is Compare's wherever two keys differ (equal keys leave the
    // order to Compare). Default: false (no such key).
    virtual bool OrderPrefix(const char* block, TOrderKey& key) const;
    // -1 when the stored block gives way to the candidate of equal key. Default: the
    // stored block stays.
    virtual int CompareDate(const char* stored, const char* candidate) const;
    // Fills a new block with the blank block.
    virtual void NewData(char* block) const;
    // Writes the node's block to the output of SaveFile.
    virtual void WriteNode(TNode* node);
    virtual void VisitNode(TNode* node);
    virtual void CollectNode(TNode* node);
    // Default: merges every block of the file (a partial tail is dropped and logged).
    virtual void LoadFile(const std::string& path);
    // Default: writes the blocks in key order to a temporary file beside the target
    // and renames it over the target.
    virtual void SaveFile(const std::string& path);
    // Default: walks the tree with VisitNode.
    virtual void VisitAll();

    // Buffers kept by a run over many files, used by LoadFile and SaveFile instead of
    // new ones; null: the tree allocates its own. A tree loaded into them lives no
    // longer than their next use.
    void SetSortBuffers(TSortBuffers* buffers) { FSortBuffers = buffers; }
    TSortBuffers* SortBuffers() const { return FSortBuffers; }

    // Yield hook and log sink for long loads and saves; may be null.
    void SetHooks(const TRunHooks* hooks) { FHooks = hooks; }
    const TRunHooks* Hooks() const { return FHooks; }
    // The class name used in log lines.
    virtual std::string ClassName() const { return "TRbtree"; }

protected:
    const char* BlankData() const { return FBlank.data(); }
    char* BlankData() { return FBlank.data(); }
    // Open output of SaveFile while WriteNode runs.
    TReplacingWriter* FOutput = nullptr;
    // Logs a dropped partial record at the end of a file.
    void LogPartialTail(const std::string& path, std::uint64_t bytes) const;

private:
    int CompareNodes(const TNode* v, const TNode* x) const;
    TNode* Rotate(const TNode* v, TNode* y);
    void Split(const TNode* v);
    char* NewBlock();
    TNode* AllocNode();
    TNode* BuildBalanced(char** items, std::size_t n, int depth, int redDepth);
    void BuildFrom(char* base, std::size_t n);
    // Sort the n items into key order, the equal keys folded as the merge step would;
    // gives the number left (at the front). inOrder: they were in strictly ascending
    // order already (nothing moved). scratch: room for SortScratch(n) bytes.
    std::size_t SortItems(char** items, std::size_t n, char* scratch, bool& inOrder) const;
    std::size_t SortByCompare(char** items, std::size_t n, bool& inOrder) const;
    template <bool Exact> std::size_t SortByKeys(char** items, std::size_t n, char* scratch, bool& inOrder) const;
    static std::size_t SortScratch(std::size_t n);

    std::size_t FBlockSize;
    std::vector<char> FBlank;
    TNode FHead;
    TNode FSentinel;
    TNode* FFresh = nullptr; // the node that takes the next candidate of Merge
    std::size_t FCount = 0;
    bool FMergedInOrder = false;
    const TRunHooks* FHooks = nullptr;
    TSortBuffers* FSortBuffers = nullptr;

    // Arenas: nodes and blocks are taken in chunks, never one allocation per record.
    std::vector<std::unique_ptr<TNode[]>> FNodeChunks;
    std::size_t FNodesLeft = 0;
    // Nodes of a tree filled at once, in the run's kept buffer.
    TNode* FPool = nullptr;
    std::size_t FPoolLeft = 0;
    std::vector<std::unique_ptr<char[]>> FBlockChunks;
    std::size_t FBlocksLeft = 0;
    std::vector<std::vector<char>> FSlabs; // buffers handed over by MergeAll

    // Cursors of the top-down insertion.
    TNode *x_ = nullptr, *p_ = nullptr, *g_ = nullptr, *gg_ = nullptr;
};

// Compares two byte ranges as unsigned bytes.
inline int CompareBytes(const char* a, const char* b, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    return 0;
}
