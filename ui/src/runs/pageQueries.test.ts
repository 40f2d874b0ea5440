// What the screens that show a few runs ask of the page command: the native side's own table test
// checks that each such query gives those runs.
import { describe, expect, it } from 'vitest';
import { COMPARE_CHOICE_LIMIT, compareChoiceQuery, comparisonCandidateQuery, COMPARISON_CANDIDATE_LIMIT, LATEST_RUN_QUERY, namesHoldingQuery } from './pageQueries';

describe('the few runs a screen asks for', () => {
  const newest = { sort: 'created_at', direction: 'desc', page: 0 };
  const cases: [string, object, object][] = [
    ['the dashboard: the one newest run of all', LATEST_RUN_QUERY, { ...newest, page_size: 1 }],
    ['the comparison: completed runs of the instrument but this one', comparisonCandidateQuery(4, 5),
      { ...newest, status: 'completed', instrument_id: 5, exclude_id: 4, page_size: COMPARISON_CANDIDATE_LIMIT }],
    ['the comparison page: completed runs matching the search, trimmed', compareChoiceQuery('  7203 '),
      { ...newest, status: 'completed', search: '7203', page_size: COMPARE_CHOICE_LIMIT }],
    ['the comparison page with nothing typed: every completed run', compareChoiceQuery(''),
      { ...newest, status: 'completed', search: '', page_size: COMPARE_CHOICE_LIMIT }],
    ["a re-run's names: the second page of runs holding the name", namesHoldingQuery('MA', 1),
      { ...newest, page: 1, name: 'MA', page_size: 500 }],
  ];
  it.each(cases)('%s', (_label, query, expected) => {
    expect(query).toEqual(expected);
  });
});
