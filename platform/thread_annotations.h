// Lock rules the compiler checks: clang's thread-safety attributes (-Wthread-safety). Other
// compilers see nothing. A lock type is a CAPABILITY, its guard a SCOPED_CAPABILITY; data
// names the lock that guards it (GUARDED_BY), functions the locks they need held (REQUIRES),
// take (ACQUIRE), give back (RELEASE) or must not hold (EXCLUDES).
#pragma once

#if defined(__clang__)
#define ORVI_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define ORVI_THREAD_ANNOTATION(x)
#endif

// The class is a lock; name is what messages call it ("mutex").
#define CAPABILITY(name) ORVI_THREAD_ANNOTATION(capability(name))
// The class holds a lock from its constructor to its destructor.
#define SCOPED_CAPABILITY ORVI_THREAD_ANNOTATION(scoped_lockable)

// The member is read and written only with the lock held.
#define GUARDED_BY(lock) ORVI_THREAD_ANNOTATION(guarded_by(lock))
// What the pointer member points to is read and written only with the lock held.
#define PT_GUARDED_BY(lock) ORVI_THREAD_ANNOTATION(pt_guarded_by(lock))

// Lock order: this lock is taken before (or after) the ones named.
#define ACQUIRED_BEFORE(...) ORVI_THREAD_ANNOTATION(acquired_before(__VA_ARGS__))
#define ACQUIRED_AFTER(...) ORVI_THREAD_ANNOTATION(acquired_after(__VA_ARGS__))

// The caller holds the locks for the whole call.
#define REQUIRES(...) ORVI_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
// The function takes the locks (none named: the object itself) and returns holding them.
#define ACQUIRE(...) ORVI_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
// The function gives back locks the caller held.
#define RELEASE(...) ORVI_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
// The function takes the locks when it returns the value given first.
#define TRY_ACQUIRE(...) ORVI_THREAD_ANNOTATION(try_acquire_capability(__VA_ARGS__))
// The caller must not hold the locks (the function takes them itself).
#define EXCLUDES(...) ORVI_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))

// The function checks at run time that the calling thread holds the lock; after the call the
// analysis takes it as held.
#define ASSERT_CAPABILITY(lock) ORVI_THREAD_ANNOTATION(assert_capability(lock))
// The function returns (a pointer to) the lock named, so the analysis can see through it.
#define RETURN_CAPABILITY(lock) ORVI_THREAD_ANNOTATION(lock_returned(lock))

// Turns the analysis off for one function whose locking it cannot follow. Say why beside it.
#define NO_THREAD_SAFETY_ANALYSIS ORVI_THREAD_ANNOTATION(no_thread_safety_analysis)
