/*
 * Lets headers name these types without including their definitions.
 */
#pragma once

namespace base {

class Object;
class Factory;
class WeakLink;
template<typename T> class Ref;
template<typename T> class WeakRef;
// The default for Tag stands here; the definition cannot repeat it.
template<typename T, typename Tag = T> class SharedInstance;
template<typename T> class Installed;
class Value;
class Array;
class Dictionary;
struct Date;
class Exception;

}
