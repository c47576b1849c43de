/*
 * Declares the names of the JSON, REST, XML and zip types in four namespaces and defines none of
 * them. A header that only points or refers to one of these types can include this and be spared
 * the full definition, which also lets two headers name each other's types. The types stay
 * incomplete here: code that creates one, derives from it, takes its size or calls its members
 * must include the defining header. Each name has to stay in the namespace of its definition, or
 * it declares a second, unrelated type.
 */
#pragma once

namespace toolkit::json {

class CDataScanner;
class CFilteringJSONSerializer;
class CollectionBuilder;
class JCArray;
class JCDictionary;
class JCDictionaryEnumerator;
struct JCError;
class JCMutableArray;
class JCMutableDictionary;
class JCTokenCache;
struct JCTokenCacheItem;
struct JCTokenValue;
class JSONDecoder;
class JSONEscapes;
class LJSONDeserializer;
struct LJSONError;
class LJSONScanner;
class LJSONSerialization;
class LJSONSerializedData;
class LJSONSerializer;
class PJSON;
class PJsonBase;
struct PJsonError;
class PJsonParser;
class PJsonWriter;

}

namespace toolkit::rest {

class RLApplication;
class RLClient;
class RLDynamicRouter;
struct RLFetchRequest;
class RLFormSerialization;
class RLJSONParser;
class RLJSONSerialization;
class RLMIMETypes;
class RLManagedObject;
class RLManagedObjectCache;
class RLManagedObjectContext;
struct RLManagedObjectID;
class RLManagedObjectLoader;
class RLManagedObjectSeeder;
class RLManagedObjectSeederDelegate;
class RLManagedObjectStore;
class RLManagedObjectStoreDelegate;
class RLObject;
struct RLObjectClass;
class RLObjectLoader;
class RLObjectLoaderDelegate;
class RLObjectManager;
class RLObjectMapper;
class RLObjectPropertyInspector;
class RLParams;
class RLParamsAttachment;
class RLParamsDeserialised;
class RLParser;
struct RLProperty;
struct RLPropertyType;
class RLRailsRouter;
class RLReachabilityObserver;
struct RLRelatedObjects;
class RLRequest;
class RLRequestDelegate;
class RLRequestQueue;
class RLRequestQueueCache;
class RLRequestQueueDelegate;
class RLRequestSerializable;
class RLResponse;
class RLRouter;
struct RLSaveChanges;
class RLSearchEngine;
struct RLStoredColumn;
class RLURL;

}

namespace toolkit::xml {

class XDoc;
struct XDocAttribute;
struct XDocAttributeBuffer;
struct XDocElement;
struct XDocElementBuffer;

}

namespace toolkit::zip {

class ZipFile;
class ZipFileDelegate;

}
