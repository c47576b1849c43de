/*
 * Declares names in the serverkit namespace, so that code using only pointers or references to
 * these types can do without their full headers. Creating an object, deriving from a type or
 * calling a member still needs the header that defines it.
 */
#pragma once

namespace serverkit {

class APICall;
class AuthToken;
class BTXComponents;
class CheckDirectives;
class CheckRestore;
class CheckReward;
class ConfirmRestore;
class ConfirmReward;
class DirectiveHandler;
class Event;
class FBCheckSaveData;
class FBCheckUser;
class FBSaveData;
class FBTransferSave;
class FetchArchive;
class HowdyDirectiveHandler;
class ListDLC;
class NotifyDirectiveHandler;
class PPIReg;
class PayPing;
class PonyDayDirectiveHandler;
class PushSaveData;
class QBYAPI2CheckRestore;
class QBYAPICallDelegate;
struct QBYConfiguration;
class RSSFeedRead;
struct RSSItem;
class RSSParser;
class RVCCrossPromoteView;
class RejectReward;
class ReportDL;
class SignedReply;
class TransferCoinsDirectiveHandler;

// marketing/
class CHKEventLogManager;
class CHKManager;
class CHKObject;
class CHKQueuedCredits;
class CHKQueuedCreditsDelegate;
class CHKQueuedCreditsManager;
class RestApplication;

}
