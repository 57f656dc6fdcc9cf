#ifndef VARN_HOST_INTERFACE_H
#define VARN_HOST_INTERFACE_H

/* What the plug-in may ask of the program it runs in. The plug-in links none
 * of the program's libraries (two copies of their registries in one process
 * would drift apart); it finds this one table with
 * dlsym(RTLD_DEFAULT, VARN_HOST_INTERFACE_SYMBOL), calls the function found
 * there and checks `version` and `size` before using any entry.
 *
 * Values are tagged and reference counted: every entry that returns a
 * VarnHostValue* hands the caller one reference, which it gives back with
 * release(); arguments are borrowed. Strings are UTF-8. No exception crosses
 * the table: the host catches at its side, logs, and answers with a null
 * value or 0; the plug-in does the same on its side of its callbacks.
 *
 * Threads: the main thread, unless an entry says otherwise. */

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define VARN_HOST_INTERFACE_SYMBOL "VarnHostInterfaceTable"
#define VARN_HOST_INTERFACE_VERSION 1

typedef struct VarnHostValue VarnHostValue;

typedef enum VarnHostValueKind {
    VarnHostValueNone = 0, /* also what a null pointer is */
    VarnHostValueBoolean,
    VarnHostValueInteger,
    VarnHostValueReal,
    VarnHostValueString,
    VarnHostValueData,
    VarnHostValueDate, /* seconds since 1 January 2001, UTC */
    VarnHostValueArray,
    VarnHostValueDictionary,
    VarnHostValueObject /* one of the host's objects */
} VarnHostValueKind;

typedef void (*VarnHostCallback)(void* context);

typedef struct VarnHostInterface {
    uint32_t version; /* VARN_HOST_INTERFACE_VERSION of the host */
    uint32_t size;    /* sizeof(VarnHostInterface) the host was built with */

    /* Values. Any thread. */
    VarnHostValue* (*makeBoolean)(int value);
    VarnHostValue* (*makeInteger)(int64_t value);
    VarnHostValue* (*makeReal)(double value);
    VarnHostValue* (*makeString)(const char* utf8);
    VarnHostValue* (*makeArray)(void);
    VarnHostValue* (*makeDictionary)(void);
    /* 0 when the container is not of that kind or the item is null. */
    int (*arrayAppend)(VarnHostValue* array, const VarnHostValue* item);
    int (*dictionarySet)(VarnHostValue* dictionary, const char* key, const VarnHostValue* item);
    VarnHostValue* (*retain)(VarnHostValue* value);
    void (*release)(VarnHostValue* value);
    VarnHostValueKind (*kind)(const VarnHostValue* value);
    /* 0, 0.0 or null when the value is of another kind. A string stays valid
     * while the value lives. */
    int (*booleanValue)(const VarnHostValue* value);
    int64_t (*integerValue)(const VarnHostValue* value);
    double (*realValue)(const VarnHostValue* value);
    const char* (*stringValue)(const VarnHostValue* value);
    /* Items of an array or entries of a dictionary; 0 for anything else. */
    size_t (*count)(const VarnHostValue* value);
    VarnHostValue* (*arrayItem)(const VarnHostValue* array, size_t index);
    VarnHostValue* (*dictionaryItem)(const VarnHostValue* dictionary, const char* key);

    /* The main bundle: a value of its information dictionary, and its path. */
    VarnHostValue* (*mainBundleInfoValue)(const char* key);
    VarnHostValue* (*mainBundlePath)(void);
    /* A property-list file read whole; null when it cannot be read. */
    VarnHostValue* (*readPropertyList)(const char* path);

    /* The program's user defaults, the argument and volatile domains
     * included; null when the key has no value. */
    VarnHostValue* (*defaultsValue)(const char* key);

    /* A distributed notification from this process; userInfo may be null.
     * 0 when it could not be posted. Any thread. */
    int (*postDistributedNotification)(const char* name, const char* object, const VarnHostValue* userInfo);

    /* Runs the callback on the main thread after the delay (0: at the next
     * turn of the main loop). Any thread. */
    void (*scheduleOnMainThread)(double delaySeconds, VarnHostCallback callback, void* context);

    /* A line in the program's log. Any thread. */
    void (*log)(const char* message);

    /* The return-type encoding of an instance method of a host class, as
     * the running version of the host declares it; null when the class or
     * the method is missing. */
    VarnHostValue* (*methodReturnType)(const char* className, const char* selector);

    /* Runs the callback once, on the main thread, when the program has
     * finished launching (at once, from the main loop, when it already has). */
    void (*addDidFinishLaunchingObserver)(VarnHostCallback callback, void* context);
} VarnHostInterface;

/* The host's table; what VARN_HOST_INTERFACE_SYMBOL names. */
typedef const VarnHostInterface* (*VarnHostInterfaceFunction)(void);

#ifdef __cplusplus
}
#endif

#endif
