#pragma once

#include "foundation/LinkTreeClass.h"

#include <string>

namespace vorel::test {

// Verifies every invariant of a link tree: the child chains and their links,
// Parent, ChildCount, Index and DescendantCount of every node. Returns an
// empty string when the tree is consistent, otherwise what is wrong. Works
// without recursion and stops on a cycle instead of looping.
std::string CheckTree(const LinkTreeClass& tree);

} // namespace vorel::test
