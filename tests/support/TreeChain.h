#pragma once

#include "foundation/MemoryStreamClass.h"

#include <string>

namespace vorel::test {

// The item bytes of a tree holding one node: its save is "B", the item, "U", "E".
template <typename Tree> std::string TreeItemOf(Tree& tree) {
    MemoryStreamClass bytes;
    tree.SaveToStream(bytes, nullptr);
    const std::string saved(bytes.Memory(), static_cast<size_t>(bytes.GetSize()));
    return saved.substr(1, saved.size() - 3);
}

// The bytes of a tree file holding a chain of depth nodes, each the only
// child of the one before.
inline std::string TreeChain(const std::string& item, int depth) {
    std::string bytes(1, 'B');
    bytes.reserve(static_cast<size_t>(depth) * (item.size() + 2) + 2);
    bytes += item;
    for (int i = 1; i < depth; ++i) {
        bytes += 'C';
        bytes += item;
    }
    bytes.append(static_cast<size_t>(depth), 'U');
    bytes += 'E';
    return bytes;
}

} // namespace vorel::test
