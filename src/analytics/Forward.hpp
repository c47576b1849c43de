/*
 * Declares the analytics types by name, so headers that only refer to them need not include their
 * full definitions.
 */
#pragma once

namespace analytics {

class KestrelAnalytics;
class KestrelConnectionDelegate;
struct KestrelDates;
class KestrelEvent;
class KestrelFileCache;
class KestrelHTTPEater;
class KestrelHTTPResponse;
class KestrelHeartBeater;
class KestrelImageCache;
class KestrelPageViewDelegate;
class KestrelProtocolData;
class KestrelReplyParser;
class KestrelSession;
class KestrelUtil;

}
