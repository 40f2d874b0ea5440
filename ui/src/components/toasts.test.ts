import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createToastStore, type Toast } from './toasts';

describe('toast store', () => {
  let shown: readonly Toast[] = [];
  beforeEach(() => {
    vi.useFakeTimers();
    shown = [];
  });
  afterEach(() => vi.useRealTimers());

  const messages = () => shown.map((toast) => toast.message);

  it('shows two toasts added in one millisecond in order, with different ids', () => {
    const store = createToastStore((toasts) => (shown = toasts));
    store.add('first', 'success');
    store.add('second', 'error');
    expect(messages()).toEqual(['first', 'second']);
    expect(shown[0].id).not.toBe(shown[1].id);
    expect(shown.map((toast) => toast.type)).toEqual(['success', 'error']);
  });

  it('lets each toast leave 3000 ms after it was added', () => {
    const store = createToastStore((toasts) => (shown = toasts));
    store.add('first', 'info');
    vi.advanceTimersByTime(1000);
    store.add('second', 'info');
    vi.advanceTimersByTime(1999);
    expect(messages()).toEqual(['first', 'second']);
    vi.advanceTimersByTime(1);
    expect(messages()).toEqual(['second']);
    vi.advanceTimersByTime(999);
    expect(messages()).toEqual(['second']);
    vi.advanceTimersByTime(1);
    expect(messages()).toEqual([]);
  });

  it('dismisses the first toast at once and keeps the second', () => {
    const store = createToastStore((toasts) => (shown = toasts));
    const first = store.add('first', 'info');
    store.add('second', 'info');
    store.dismiss(first);
    expect(messages()).toEqual(['second']);
    // The dismissed toast's timer still fires and finds nothing.
    vi.advanceTimersByTime(3000);
    expect(messages()).toEqual([]);
  });

  it('changes nothing after it is disposed', () => {
    let changes = 0;
    const store = createToastStore(() => (changes += 1));
    store.add('first', 'info');
    store.dispose();
    vi.advanceTimersByTime(5000);
    expect(changes).toBe(1);
    expect(vi.getTimerCount()).toBe(0);
  });
});
