/*
 * Declares the service types by name, so headers that use only pointers or references to them need
 * no full definitions.
 */
#pragma once

namespace services {

class Accelerometer;
class AccelerometerDelegate;
class GKAchievement;
struct GKError;
class GKLocalPlayer;
class GKScore;
class GameKit;
struct SKError;
struct SKPayment;
class SKPaymentQueue;
class SKPaymentTransaction;
class SKPaymentTransactionObserver;
class SKProduct;
class SKProductsRequest;
class SKProductsRequestDelegate;
struct SKProductsResponse;

}
