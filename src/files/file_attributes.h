// A file's extended attributes, its access ACL among them, carried over to
// the file that replaces it, so that a save changes who may read it in no way.
#pragma once

// Gives `to` exactly the extended attributes `from` has that this process
// can see: each of them with the same value, and none of its own besides
// (an ACL inherited from the folder's default is taken off). False when
// one cannot be set or taken off (a namespace this user may not write, a
// file system that holds no such attribute): the caller then keeps the old
// file. The mode's group bits follow an access ACL's mask, so a chmod
// after this call would change the ACL.
bool CopyExtendedAttributes(int from, int to);
