-- Source of "XASuitleg.sqlite": explanations of payroll codes shown beside the
-- payroll auditfile (XAS) data.
--
-- The nationality table XASnat is filled by the build from
-- reference-data/nationaliteit.csv, the national nationality table of the
-- Dutch personal records database (BRP, Landelijke Tabel 32,
-- Nationaliteitentabel), all 217 codes; origin and terms in
-- reference-data/NOTICE.md.
--
-- The other tables are a small starting set written by hand for Tallyrin: the
-- element explanations are our own short Dutch descriptions of element names
-- of the Dutch payroll tax return (loonaangifte). The collective-agreement list
-- is left empty: fill it from the Belastingdienst's official CAO code list. No
-- authoritative public list of these explanations was found; nothing here is
-- complete.

CREATE TABLE XASnat (Code TEXT, Omschrijving TEXT);
CREATE TABLE CAOcdLIJST (CaoNR TEXT, CAOnm TEXT);
CREATE TABLE uitleg (Tag TEXT, Antwoord TEXT, Toelichting TEXT);

-- Antwoord '**' explains the element itself.
INSERT INTO uitleg (Tag, Antwoord, Toelichting) VALUES
  ('SrtInkCd', '**', 'Soort inkomstenverhouding'),
  ('CdRdnEindArbov', '**', 'Code reden einde arbeidsovereenkomst'),
  ('GebrAuto', '**', 'Privégebruik auto van de zaak'),
  ('CdRdnGnBijt', '**', 'Code reden geen bijtelling auto');
