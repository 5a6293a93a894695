-- Source of "cpiindex.db": the yearly country scores that the result window
-- adds beside a country code (CPIscore_<year>).
--
-- Origin: the Corruption Perceptions Index of Transparency International
-- (scores 0 to 100, published each year; 2023 in January 2024, 2024 in
-- February 2025). No free machine-readable list was at hand, so this is a small
-- hand-copied set: only the scores quoted in the press reports of those two
-- editions. Countries without a row get an empty cell. Complete it from the
-- index's own published tables (transparency.org) before relying on it; 2025
-- is not included yet.

CREATE TABLE CPIindex (ISO2 TEXT, CPIscore INTEGER, YEAR INTEGER);

INSERT INTO CPIindex (ISO2, CPIscore, YEAR) VALUES
  ('DK', 90, 2023), ('FI', 87, 2023), ('NZ', 85, 2023), ('NO', 84, 2023),
  ('SG', 83, 2023), ('SE', 82, 2023), ('CH', 82, 2023), ('NL', 79, 2023),
  ('DE', 78, 2023), ('LU', 78, 2023), ('BE', 73, 2023), ('JP', 73, 2023),
  ('UY', 73, 2023), ('IS', 72, 2023), ('AT', 71, 2023), ('FR', 71, 2023),
  ('GB', 71, 2023), ('US', 69, 2023), ('BG', 45, 2023), ('HU', 42, 2023),
  ('IN', 39, 2023), ('VE', 13, 2023), ('SY', 13, 2023), ('SS', 13, 2023),
  ('SO', 11, 2023);

INSERT INTO CPIindex (ISO2, CPIscore, YEAR) VALUES
  ('DK', 90, 2024), ('FI', 88, 2024), ('SG', 84, 2024), ('NZ', 83, 2024),
  ('LU', 81, 2024), ('NO', 81, 2024), ('CH', 81, 2024), ('SE', 80, 2024),
  ('NL', 78, 2024), ('AU', 77, 2024), ('IS', 77, 2024), ('IE', 77, 2024),
  ('FR', 67, 2024), ('US', 65, 2024), ('BG', 43, 2024), ('CN', 42, 2024),
  ('IN', 38, 2024), ('ID', 37, 2024), ('TH', 34, 2024), ('PK', 27, 2024),
  ('SD', 15, 2024), ('KP', 15, 2024), ('NI', 14, 2024), ('YE', 13, 2024),
  ('LY', 13, 2024), ('ER', 13, 2024), ('GQ', 13, 2024), ('SY', 12, 2024),
  ('VE', 10, 2024), ('SO', 9, 2024), ('SS', 8, 2024);
