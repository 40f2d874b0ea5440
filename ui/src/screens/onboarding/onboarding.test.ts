import { describe, expect, it } from 'vitest';
import { canGoNext, finishOnboarding, languageButtonText, otherLanguage, stepDots, type OnboardingStep } from './onboardingFlow';

describe('Next', () => {
  const cases: [OnboardingStep, boolean, boolean, boolean][] = [
    [0, false, false, false], [0, true, false, false], [0, false, true, false], [0, true, true, true],
    [1, false, false, true], [2, false, false, true],
  ];
  it.each(cases)('on step %i with terms %s and responsibility %s: %s', (step, agreed, responsible, enabled) =>
    expect(canGoNext(step, agreed, responsible)).toBe(enabled));
});

describe('the language button and the stepper', () => {
  const languages: [string, string, string][] = [['ja', 'EN', 'en'], ['en', 'JA', 'ja'], ['fr', 'JA', 'ja']];
  it.each(languages)('on %s it reads %s and switches to %s', (language, text, next) => {
    expect(languageButtonText(language)).toBe(text);
    expect(otherLanguage(language)).toBe(next);
  });

  const dots: [OnboardingStep, string[]][] = [[0, ['active', '', '']], [1, ['completed', 'active', '']], [2, ['completed', 'completed', 'active']]];
  it.each(dots)('step %i', (step, expected) => expect(stepDots(step)).toEqual(expected));
});

describe('Start', () => {
  function recorder(fail: 'consent' | 'complete' | null) {
    const calls: string[] = [];
    return {
      calls,
      setSentryConsent: async (enabled: boolean) => {
        calls.push(`consent ${enabled}`);
        if (fail === 'consent') throw 'A database error occurred';
      },
      completeOnboarding: async () => {
        calls.push('complete');
        if (fail === 'complete') throw 'A database error occurred';
      },
    };
  }
  const cases: [string, boolean, 'consent' | 'complete' | null, string[], boolean][] = [
    ['stores the consent, then the mark', false, null, ['consent false', 'complete'], true],
    ['keeps the consent on when left on', true, null, ['consent true', 'complete'], true],
    ['a refused consent sends no mark', false, 'consent', ['consent false'], false],
    ['a refused mark fails the start', true, 'complete', ['consent true', 'complete'], false],
  ];
  it.each(cases)('%s', async (_what, consent, fail, expectedCalls, done) => {
    const calls = recorder(fail);
    expect(await finishOnboarding(consent, calls)).toBe(done);
    expect(calls.calls).toEqual(expectedCalls);
  });
});
